// Laying out and drawing web pages with the HTML and CSS engine: a demo course introduction, and
// generated pages of growing size (time per page, and bytes per second: flat when layout is linear).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/Smoke.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/WebDocument.h"
#include "platform/ui/WebSource.h"
#include "testing/Fresh.h"
#include "demo/DemoPlatform.h"

using namespace ui;

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A page as course sites write them: headings, paragraphs of mixed Chinese and English with
// links, lists and tables, repeated to the size asked.
std::string page(size_t bytes)
{
    std::string html = "<html><head><style>h2{color:#09BC64}td{border:1px solid #ddd;padding:4px}.note{background:#f5f5f5}</style>"
                       "</head><body>";
    for (int i = 0; html.size() < bytes; ++i) {
        html += "<h2>第" + std::to_string(i) + "章 Chapter</h2><p>在线课程的介绍文字，讲解课程的目标和内容。"
                "Lessons cover the basics and more, with <a href=\"/lesson/" + std::to_string(i) + "\">练习</a> and notes.</p>"
                "<ul><li>要点一 first point</li><li>要点二 second point</li></ul>"
                "<table><tr><td>周</td><td>内容 content</td></tr><tr><td>" + std::to_string(i) + "</td><td>入门 basics</td></tr></table>"
                "<p class=\"note\">备注 note " + std::to_string(i) + "</p>";
    }
    return html + "</body></html>";
}

// The view's bounds lifted, so the whole page is laid out.
WebSourceLimits unboundedLimits()
{
    WebSourceLimits limits;
    limits.maxBytes = limits.maxElements = limits.maxTextBytes = size_t(1) << 40;
    return limits;
}

void layOutAndDrawOnce(const std::string& html, const WebSourceLimits& limits)
{
    const auto source = WebSource::parse(html, limits);
    WebDocument::Input input;
    input.head = source.head;
    input.body = source.body;
    input.baseURL = "http://course.example.test/";
    input.fitImages = true;
    auto document = WebDocument::build(input);
    ImageRenderer renderer({375, 667}, false, 2);
    document->draw(renderer.context(), {0, 0, 375, 667});
    benchmark::DoNotOptimize(document->size());
}

void layOutAndDraw(benchmark::State& state, const std::string& html, const WebSourceLimits& limits)
{
    for (auto _ : state)
        layOutAndDrawOnce(html, limits);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(html.size()));
}

void BM_WebIntroduction(benchmark::State& state)
{
    lmtest::freshProcess();
    const std::string html = readFile((lmdemo::DemoPlatform::defaultDataDir() / "web" / "intro-1024.html").string());
    if (html.empty()) {
        state.SkipWithError("no demo introduction");
        return;
    }
    layOutAndDraw(state, html, {});
}
BENCHMARK(BM_WebIntroduction)->Unit(benchmark::kMillisecond);

// The engine's own cost as a page grows: the view's bounds lifted so the whole page is laid out.
void BM_WebPageBySize(benchmark::State& state)
{
    lmtest::freshProcess();
    const WebSourceLimits unbounded = unboundedLimits();
    layOutAndDraw(state, page(size_t(state.range(0)) << 10), unbounded);
}
// A smoke run lays out one small page: under the sanitizers the full sizes take minutes.
BENCHMARK(BM_WebPageBySize)
    ->Apply([](benchmark::internal::Benchmark* b) {
        const std::vector<int> sizes = lmbench::smoke() ? std::vector<int>{16} : std::vector<int>{256, 512, 1024, 2048};
        for (int kb : sizes)
            b->Arg(kb);
    })
    ->Unit(benchmark::kMillisecond);

// Linear layout in one figure: bytes per second at 2 MB over bytes per second at 256 KB (1 when
// cost per byte does not grow with the page; the same lifted bounds as above).
void BM_WebPageLinearity(benchmark::State& state)
{
    lmtest::freshProcess();
    const WebSourceLimits unbounded = unboundedLimits();
    const std::string small = page(lmbench::full<size_t>(256, 16) << 10), large = page(lmbench::full<size_t>(2048, 128) << 10);
    // This thread's processor time: layout runs on it, and a busy machine does not skew the ratio.
    auto cpuSeconds = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    auto rate = [&](const std::string& html) {
        const double start = cpuSeconds();
        layOutAndDrawOnce(html, unbounded);
        return double(html.size()) / std::max(cpuSeconds() - start, 1e-9);
    };
    double smallRate = 0, largeRate = 0;
    for (auto _ : state) {
        smallRate += rate(small);
        largeRate += rate(large);
    }
    const double n = double(state.iterations());
    state.counters["MB/s at 256 KB"] = smallRate / n / 1e6;
    state.counters["MB/s at 2 MB"] = largeRate / n / 1e6;
    state.counters["2 MB over 256 KB"] = largeRate / std::max(smallRate, 1.0);
}
BENCHMARK(BM_WebPageLinearity)->Unit(benchmark::kMillisecond)->Iterations(lmbench::full(3, 1));

// What the web view does with a 1 MB page: its bounds keep the time whatever the page's size.
void BM_WebPageAsShown(benchmark::State& state)
{
    lmtest::freshProcess();
    layOutAndDraw(state, page(size_t(state.range(0)) << 10), {});
}
BENCHMARK(BM_WebPageAsShown)->Arg(lmbench::full(1024, 64))->Arg(lmbench::full(4096, 256))->Unit(benchmark::kMillisecond);

} // namespace
