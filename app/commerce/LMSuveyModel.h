#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/kit/WObject.h"

// One answer of the cancel survey; a remark in full-width parentheses at its end is not shown.
class LMSuveyChoice : public WObject {
public:
    int choiceId = 0;
    std::string choice;

    void updateWithDictionary(const core::Json& dictionary) override;

protected:
    void mapFields(WMapper& m) override;
};

// The survey asked before an order is cancelled: the question and its answers in reply order.
//   auto survey = WObject::create<LMSuveyModel>(reply);
class LMSuveyModel : public WObject {
public:
    bool success = false;
    std::vector<std::shared_ptr<LMSuveyChoice>> choices;
    std::string question;

    void updateWithDictionary(const core::Json& dictionary) override;

protected:
    void mapFields(WMapper& m) override;
};
