// Download, check and write of a 300 MiB installer through the HTTP client's seam (a generated body handed
// over in 64 KiB pieces, never held whole), into a temporary updates folder, up to the installer's start.
// Counters: MiB_per_s, and rss_added_MB, the peak resident memory the install added over what the process
// held before it (goal: under 32 MiB). Nothing here asserts a time.
#include "backend/http_client.h"
#include "bench_measures.h"
#include "data/windows_updates.h"
#include "domain/links/public_web_address.h"
#include "fake_update_system.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kSize = 300LL * 1024 * 1024;
constexpr qsizetype kPiece = 64 * 1024;

// Piece n of the generated installer: its bytes depend on n, so a misplaced piece changes the digest.
QByteArray piece(qint64 index, qsizetype length) {
    QByteArray bytes(length, char(index % 251));
    bytes[0] = char(index % 256);
    return bytes;
}

class GeneratingHttpClient : public HttpClient {
public:
    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        HttpResponse response;
        response.status = 200;
        for (qint64 at = 0, n = 0; at < kSize; at += kPiece, ++n) {
            const QByteArray bytes = piece(n, qsizetype(std::min<qint64>(kPiece, kSize - at)));
            if (!request.bodySink(bytes))
                break;
        }
        co_return response;
    }
};

AndroidRelease generatedRelease() {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (qint64 at = 0, n = 0; at < kSize; at += kPiece, ++n)
        hash.addData(piece(n, qsizetype(std::min<qint64>(kPiece, kSize - at))));
    AndroidRelease release;
    release.version = u"1.3.0"_s;
    release.url = u"https://"_s + publicWebHost() + u"/releases/Trevando-1.3.0.exe"_s;
    release.sha256 = QString::fromLatin1(hash.result().toHex());
    release.build = 3;
    release.size = kSize;
    return release;
}

void BM_InstallerDownloadVerifyWrite(benchmark::State& state) {
    const AndroidRelease release = generatedRelease();
    double added = 0;
    for (auto _ : state) {
        GeneratingHttpClient http;
        FakeUpdateSystem system;
        const double before = processMemoryMb("VmRSS");
        bool done = false;
        std::optional<QString> refused;
        [&]() -> QCoro::Task<> {
            refused = co_await downloadAndInstallWindows(http, release, system, [](const QString&) {});
            done = true;
        }();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        added = std::max(added, processMemoryMb("VmHWM") - before);
        if (refused || !system.exitCode) {
            state.SkipWithError("the generated installer was refused");
            break;
        }
    }
    state.counters["MiB_per_s"] = benchmark::Counter(double(kSize) / 1048576.0 * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
    state.counters["rss_added_MB"] = added;
}
BENCHMARK(BM_InstallerDownloadVerifyWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
