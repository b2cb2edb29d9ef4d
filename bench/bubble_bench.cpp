// One chat bubble made, laid out and painted at the reply column's width, as
// the panel does for each message: a 64 KB reply of words and one of a
// single word, each as the bubble shows it (cut) and whole, for comparison.
#include "bench_support.h"

#include "assistant/chat_panel_model.h"
#include "assistant/ui/chat_panel_parts.h"
#include "smoke.h"

#include <QElapsedTimer>
#include <QVBoxLayout>
#include <QWidget>

using namespace ovrin;

namespace {

QString words()
{
    QString text;
    while (text.size() < 64 * 1024)
        text += QStringLiteral("protein oats and a walk after lunch ");
    return text.left(64 * 1024);
}

void layOut(benchmark::State &state, const QString &text)
{
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QWidget column;
        auto *box = new QVBoxLayout(&column);
        box->addWidget(textBubble(text, Qt::white, Qt::black, Qt::black));
        column.setFixedWidth(320);
        column.adjustSize();
        benchmark::DoNotOptimize(column.grab());
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    bench::reportPercentiles(state, ms);
}

void Words(benchmark::State &state) { layOut(state, bubbleText(words())); }
BENCHMARK(Words)->Unit(benchmark::kMillisecond);

void OneWord(benchmark::State &state) { layOut(state, bubbleText(QString(64 * 1024, u'x'))); }
BENCHMARK(OneWord)->Unit(benchmark::kMillisecond);

void WordsUncut(benchmark::State &state) { layOut(state, words()); }
BENCHMARK(WordsUncut)->Unit(benchmark::kMillisecond)->Iterations(bench::runs(3));

void OneWordUncut(benchmark::State &state) { layOut(state, QString(64 * 1024, u'x')); }
BENCHMARK(OneWordUncut)->Unit(benchmark::kMillisecond)->Iterations(bench::runs(3));

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv, true);
}
