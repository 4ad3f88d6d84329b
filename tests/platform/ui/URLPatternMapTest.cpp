/*
 * Checks URLPatternMap routing. A pattern is added with a class name and an optional mode, and
 * match picks the most specific pattern. Each parenthesised path segment is captured as an
 * argument along with its selector name, and "*" catches every address that nothing else fits.
 */
#include <gtest/gtest.h>

#include "platform/ui/URLPatternMap.h"

using ui::URLPatternMap;

TEST(URLPatternMapTest, MostSpecificPatternWinsAndTheRestFallsBackToTheUniversalOne)
{
    URLPatternMap map;
    map.add("lm://live", "Live");
    // Each parenthesised part matches one path segment; its text becomes an argument and the name
    // inside becomes a selector, in order.
    map.add("lm://live/(initWithCourseID:)/(lesson:)/(subLesson:)", "LivePath");
    map.add("lm://live/(initWithCourseID:)/(lesson:)/9", "LiveNine");
    map.add("pzcourse://course.example.test/course/detail/(initWithCourseID:)", "Detail");
    map.add("lm://login", "Login", URLPatternMap::Mode::Modal);
    // Without this, the addresses that fit no pattern would match nothing, as the second test
    // shows.
    map.add("*", "Web");

    struct Case {
        const char* url;
        const char* cls;
        URLPatternMap::Mode mode;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"lm://live", "Live", URLPatternMap::Mode::Push, {}},
        {"lm://live?x=1", "Live", URLPatternMap::Mode::Push, {}},
        {"lm://live/12/3/4", "LivePath", URLPatternMap::Mode::Push, {"12", "3", "4"}},
        {"lm://live/12/3/9", "LiveNine", URLPatternMap::Mode::Push, {"12", "3"}},
        {"PZCOURSE://course.example.test/course/detail/88", "Detail", URLPatternMap::Mode::Push, {"88"}},
        {"lm://login", "Login", URLPatternMap::Mode::Modal, {}},
        {"lm://live/12", "Web", URLPatternMap::Mode::Push, {}},
        {"https://example.test/page.html", "Web", URLPatternMap::Mode::Push, {}},
        {"not a url", "Web", URLPatternMap::Mode::Push, {}},
    };
    for (const auto& c : cases) {
        auto m = map.match(c.url);
        ASSERT_TRUE(m) << c.url;
        EXPECT_EQ(m->className, c.cls) << c.url;
        EXPECT_EQ(m->mode, c.mode) << c.url;
        EXPECT_EQ(m->arguments, c.args) << c.url;
    }
    // The selectors are the names inside the parentheses, in path order.
    EXPECT_EQ(map.match("lm://live/1/2/3")->selectors,
              (std::vector<std::string>{"initWithCourseID:", "lesson:", "subLesson:"}));
}

TEST(URLPatternMapTest, WithoutAFallbackAnUnknownAddressMatchesNothing)
{
    URLPatternMap map;
    map.add("lm://root", "Root");
    // With no "*" pattern, match returns an empty result.
    EXPECT_FALSE(map.match("lm://nowhere"));
}
