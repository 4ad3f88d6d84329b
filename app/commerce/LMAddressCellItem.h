#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/kit/WTableViewCellItem.h"
#include "platform/core/Observable.h"

// One delivery address of the learner, at once the row that shows it (LMAddressCell). The reply
// names the flag "default" and the identifier "id"; every other field comes from its own name.
//   auto item = WObject::create<LMAddressCellItem>(reply["result"][0]);
//   signUp["address"] = item->descAddress();
// Main thread only.
class LMAddressCellItem : public WTableViewCellItem {
public:
    using Members = std::vector<std::pair<std::string, std::string>>;

    std::string address;
    std::string city;
    std::string area;
    // Rows follow it: a new default redraws every shown row at once.
    core::Observable<bool> isDefault{false};
    std::string addressId;
    std::string mobile;
    std::string name;
    std::string province;
    std::string zip;
    std::string time;

    std::string cellClass() const override { return "LMAddressCell"; }
    double heightForTableView(ui::TableView&) override { return 134; }
    void updateWithDictionary(const core::Json& dictionary) override;

    // The whole record as one JSON object text, every value a string ("default" is "1" or "0").
    std::string descAddress() const;

    // The address text the course site takes as "addressInfo": members in the given order,
    // written `"key" : "value"`. Values are escaped, so no field can end its string early.
    static std::string addressInfo(const Members& members);
    // The same, written with the given text between each key and its value.
    static std::string jsonObjectText(const Members& members, const std::string& colon);

protected:
    void mapFields(WMapper& m) override;
};
