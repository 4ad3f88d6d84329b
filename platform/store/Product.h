#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace store {

// A package the store sells, as the store describes it in the learner's currency.
struct Product {
    std::string productIdentifier;
    std::string localizedTitle;
    std::string localizedDescription;
    double price = 0;
    // The price locale's currency.
    std::string currencySymbol = "¥";
    std::string currencyCode = "CNY";
};

// Why a request or a payment failed. Codes as the store reports them.
struct Error {
    enum Code { Unknown = 0, ClientInvalid = 1, PaymentCancelled = 2, PaymentInvalid = 3, PaymentNotAllowed = 4, ProductNotAvailable = 5, NetworkFailure = 6 };
    Code code = Unknown;
    std::string localizedDescription;
};

struct ProductsResponse {
    // Known products, in no particular order.
    std::vector<Product> products;
    std::vector<std::string> invalidProductIdentifiers;
};

class ProductsRequest;

// Told once how a products request ended: a response, or a failure. Either is followed by
// requestDidFinish.
class ProductsRequestDelegate {
public:
    virtual ~ProductsRequestDelegate() = default;
    virtual void productsRequest_didReceiveResponse(ProductsRequest& request, const ProductsResponse& response) = 0;
    virtual void request_didFailWithError(ProductsRequest& request, const Error& error) {}
    virtual void requestDidFinish(ProductsRequest& request) {}
};

// Asks the store which of some product identifiers it sells.
//   auto request = ProductsRequest::make({"com.example.one"});
//   request->setDelegate(self);  request->start();   // nothing else need hold the request
// The answer comes on a later turn of the main loop; the store keeps a started request alive
// until it has answered or is cancelled. A gone delegate is not told. Main thread only; a
// process reset drops requests in flight unanswered.
class ProductsRequest : public std::enable_shared_from_this<ProductsRequest> {
public:
    static std::shared_ptr<ProductsRequest> make(std::set<std::string> productIdentifiers);

    const std::set<std::string>& productIdentifiers() const { return m_identifiers; }
    void setDelegate(std::weak_ptr<ProductsRequestDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<ProductsRequestDelegate> delegate() const { return m_delegate.lock(); }

    // A second start while the first runs does nothing.
    void start();
    // No answer will come.
    void cancel();

private:
    explicit ProductsRequest(std::set<std::string> ids) : m_identifiers(std::move(ids)) {}
    void answer();

    std::set<std::string> m_identifiers;
    std::weak_ptr<ProductsRequestDelegate> m_delegate;
    bool m_started = false;
    bool m_cancelled = false;
};

} // namespace store
