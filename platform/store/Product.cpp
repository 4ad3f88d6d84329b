/*
 * Implements products requests. start posts a single answer task through the Storefront's
 * scheduler. On a later main-loop turn that task either fails the request when the store is
 * unreachable or sorts each requested identifier into a known product or an invalid identifier.
 */
#include "platform/store/Product.h"

#include "platform/core/Assert.h"
#include "platform/core/RunLoop.h"
#include "platform/store/Storefront.h"

namespace store {

std::shared_ptr<ProductsRequest> ProductsRequest::make(std::set<std::string> productIdentifiers)
{
    // The constructor is private, so make builds the request with new; it must be shared-owned
    // because start calls shared_from_this.
    return std::shared_ptr<ProductsRequest>(new ProductsRequest(std::move(productIdentifiers)));
}

void ProductsRequest::start()
{
    LM_ASSERT_MAIN();
    // A cancelled request never starts.
    if (m_started || m_cancelled)
        return;
    m_started = true;
    // The posted task holds the request: the store keeps it until it answers.
    Storefront::shared().schedule([self = shared_from_this()] { self->answer(); });
}

void ProductsRequest::cancel() { m_cancelled = true; }

void ProductsRequest::answer()
{
    // A cancel between start and the answer suppresses every delegate call, requestDidFinish
    // included.
    if (m_cancelled)
        return;
    auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    auto& storefront = Storefront::shared();
    if (!storefront.isReachable()) {
        delegate->request_didFailWithError(*this, {Error::NetworkFailure, "无法连接到 iTunes Store"});
    } else {
        ProductsResponse response;
        for (const auto& id : m_identifiers) {
            if (auto product = storefront.product(id))
                response.products.push_back(*product);
            else
                response.invalidProductIdentifiers.push_back(id);
        }
        delegate->productsRequest_didReceiveResponse(*this, response);
    }
    // Reached after both the failure and the response, so the delegate always hears
    // requestDidFinish last.
    delegate->requestDidFinish(*this);
}

} // namespace store
