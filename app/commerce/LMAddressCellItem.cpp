/*
 * Reads one address record into the list row and writes it back as JSON text. mapFields takes the
 * fields whose reply keys match their names. updateWithDictionary adds the default flag and the
 * identifier, which come from "default" and "id". jsonObjectText builds the object text used for
 * both the full record and the text sent when saving.
 */
#include "app/commerce/LMAddressCellItem.h"
#include "platform/core/Assert.h"

void LMAddressCellItem::mapFields(WMapper& m)
{
    WTableViewCellItem::mapFields(m);
    m("address", address)("city", city)("area", area)("mobile", mobile)("name", name)("province", province)("zip", zip)("time", time);
}

void LMAddressCellItem::updateWithDictionary(const core::Json& dictionary)
{
    LM_ASSERT_MAIN();
    WTableViewCellItem::updateWithDictionary(dictionary);
    // Set through the observable, so rows already showing this item redraw their check box.
    isDefault.set(core::asBool(core::at(dictionary, "default")));
    addressId = core::asText(core::at(dictionary, "id"));
}

std::string LMAddressCellItem::jsonObjectText(const Members& members, const std::string& colon)
{
    std::string text = "{";
    // Members are written in the order given, with no duplicates removed; an empty list gives
    // "{}".
    for (size_t i = 0; i < members.size(); ++i) {
        if (i > 0)
            text += ", ";
        // Each key and value goes through the JSON writer as a string, so quotes and backslashes
        // are escaped. For example, {"name","a\"b"} with " : " gives {"name" : "a\"b"}.
        text += core::toJsonText(core::Json(members[i].first)) + colon + core::toJsonText(core::Json(members[i].second));
    }
    return text + "}";
}

std::string LMAddressCellItem::addressInfo(const Members& members) { return jsonObjectText(members, " : "); }

std::string LMAddressCellItem::descAddress() const
{
    LM_ASSERT_MAIN();
    // The colon here has no spaces, for example {"address":"…","area":"…",…}, and the flag is
    // written as "1" or "0".
    return jsonObjectText({{"address", address},
                           {"area", area},
                           {"city", city},
                           {"name", name},
                           {"province", province},
                           {"zip", zip},
                           {"default", isDefault.get() ? "1" : "0"},
                           {"id", addressId},
                           {"mobile", mobile},
                           {"time", time}},
                          ":");
}
