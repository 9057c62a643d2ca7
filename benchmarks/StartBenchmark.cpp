// The window's start and close with many test definitions in its Tests folder: construction
// (the test list's fill and the remembered test's load) through the first shown state, then
// the close that saves the settings and the window's destruction. At two folder sizes, so that
// the growth shows as a ratio: about 4 for four times the definitions when nothing in the path
// grows with the square of their number.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "definitions/DataFolders.h"
#include "interface/AppSetup.h"
#include "interface/Main.h"
#include "simulator/SimulatedFtdi.h"
#include "tests/support/TestServices.h"

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A part number a definition: "Cable 0001234 rev B".
QString DefinitionName(int n) {
    return QString("Cable %1 rev %2").arg(n, 7, 10, QChar('0')).arg(QChar('A' + n % 4));
}

// A program folder whose Tests folder holds `count` definitions, and a settings file that
// remembers the last of them (the lookup at the start goes through the whole list).
bool MakeProgramFolder(const QString& folder, int count) {
    if (!QDir().mkpath(folder + "/Tests")) return false;
    for (int n = 0; n < count; ++n) {
        QFile file(folder + "/Tests/" + DefinitionName(n) + ".txt");
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(QString("A%1 B%1\nA%2 B%2\n@500V\n").arg(n % 90 + 1).arg(n % 90 + 2).toUtf8());
    }
    const auto folders =
        definitions::DataFoldersFor(folder.toStdString(), definitions::Bench::Simulated);
    if (!QDir().mkpath(QString::fromStdString(folders.Data))) return false;
    QFile settings(QString::fromStdString(folders.SettingsFile));
    if (!settings.open(QIODevice::WriteOnly)) return false;
    settings.write(("[Settings]\r\nTestFile=" + DefinitionName(count - 1) + "\r\n").toUtf8());
    return true;
}

struct Times {
    double start = 0; // construction through the first shown state
    double close = 0; // close (settings saved) and destruction
};

// One start and close of the window on the simulated bench over `folder`.
Times StartAndClose(const QString& folder, int count) {
    testing_support::TestPlatform p;
    sim::SimulatedFtdi box(p.clock, sim::DefaultBench(), sim::Timing::Zero());
    box.SetRecording(false);
    p.process.programFolder = folder.toStdString() + "/";
    p.process.dataRoot = folder.toStdString();
    p.events.EveryCall([] { QCoreApplication::processEvents(); });
    platform::Services services = testing_support::ServicesOf(p, box);

    Times times;
    const double begin = Now();
    auto frm = std::make_unique<TMainFrm>(services);
    frm->show();
    while (!frm->windowHandle() || !frm->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    times.start = Now() - begin;
    if (frm->CableLst->count() != count + 1 ||
        frm->CableLst->currentText() != DefinitionName(count - 1)) {
        std::fprintf(stderr, "the list holds %d items, shows \"%s\"\n", frm->CableLst->count(),
                     frm->CableLst->currentText().toUtf8().constData());
        std::exit(1);
    }

    const double closing = Now();
    frm->close();
    frm.reset();
    QCoreApplication::processEvents();
    times.close = Now() - closing;
    return times;
}

// The best of a few rounds of each phase: the machine may be busy.
Times Best(const QString& folder, int count, int rounds) {
    Times best{1e9, 1e9};
    for (int round = 0; round < rounds; ++round) {
        const Times t = StartAndClose(folder, count);
        best.start = std::min(best.start, t.start);
        best.close = std::min(best.close, t.close);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetUpApplication();

    const int small = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int large = argc > 2 ? std::atoi(argv[2]) : 4 * small;
    if (small < 1 || large < small) {
        std::fprintf(stderr, "usage: start_benchmark [SMALL [LARGE]]\n");
        return 2;
    }
    QTemporaryDir smallFolder, largeFolder;
    if (!smallFolder.isValid() || !largeFolder.isValid() ||
        !MakeProgramFolder(smallFolder.path(), small) ||
        !MakeProgramFolder(largeFolder.path(), large)) {
        std::fprintf(stderr, "cannot make the Tests folders\n");
        return 1;
    }

    StartAndClose(smallFolder.path(), small); // fonts and styles loaded once, outside the figures
    const Times a = Best(smallFolder.path(), small, 3);
    const Times b = Best(largeFolder.path(), large, 3);
    std::printf("Window start and close with many test definitions (best of 3, wall time)\n");
    std::printf("  %5d definitions: start %8.1f ms, close %8.1f ms\n", small, a.start * 1e3,
                a.close * 1e3);
    std::printf("  %5d definitions: start %8.1f ms, close %8.1f ms\n", large, b.start * 1e3,
                b.close * 1e3);
    std::printf("  ratio for %.1fx the definitions: start %.2f, close %.2f, both %.2f\n",
                double(large) / small, b.start / a.start, b.close / a.close,
                (b.start + b.close) / (a.start + a.close));
    return 0;
}
