#pragma once

#include <string>

#include "platform/ui/AttributedString.h"

// Turns a participant's chat text (HTML) into attributed text, keeping only what a chat line
// needs: the text, its paragraphs and line breaks, and links. Tags outside that allow-list are
// dropped with their markup (their text stays; script and style bodies go); a link keeps its
// target only when it is an http or https address. Nothing is fetched; linear in the input.
//   auto text = LMChatAttributedHTML("hi<br><a href=\"https://x.test\">x</a>");
// Any thread.
ui::AttributedString LMChatAttributedHTML(const std::string& html);

// Whether a link target may be opened from a chat line: an absolute http or https address.
bool LMChatLinkAllowed(const std::string& link);
