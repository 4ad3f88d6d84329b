#pragma once

#include <memory>
#include <string>

#include "platform/ui/Label.h"

// A grey page with one centred message, for a list with nothing to show.
class WTableEmptyView : public ui::View {
public:
    explicit WTableEmptyView(const ui::Rect& frame = {});

    const std::string& msg() const { return m_msg; }
    void setMsg(const std::string& msg);
    const std::shared_ptr<ui::Label>& label() const { return m_label; }

    void layoutSubviews() override;

private:
    std::string m_msg;
    std::shared_ptr<ui::Label> m_label;
};
