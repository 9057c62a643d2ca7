// What a bench day holds: the heap that box self-tests keep in one window, after the 3rd and
// the 13th; the heap and resident memory that whole runs of the 24-wire sample keep, through
// the Start button with the report information at each run's end and a Save and a Print every
// tenth run, at two run counts and with none or 10 000 remembered serial numbers; then what
// connecting and disconnecting keeps, over two numbers of cycles. Memory that each run keeps
// shows as a held/each figure that stays the same at both counts; memory that levels off, as
// one that falls. `--quick` runs fewer sample runs and cycles; `--self-test [FEW MANY]` runs
// the self-tests alone.

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "benchmarks/WindowRig.h"
#include "definitions/TestNameRules.h"
#include "interface/AppSetup.h"
#include "interface/Serial.h"
#include "simulator/BenchOperator.h"

namespace {

constexpr const char* TestName = "Cable 24 wires straight";

// Bytes of the heap in use: the small blocks and the large ones mapped on their own.
double HeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

double ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

struct Memory {
    double heap = 0;
    double resident = 0;
    int dialogs = 0;
    int widgets = 0;
};

sim::Bench Bench24() {
    sim::Bench bench = sim::DefaultBench();
    for (int pin = 1; pin <= 24; ++pin) bench.conductors.emplace_back(pin, 96 + pin, 0.05);
    return bench;
}

// A program folder holding the sample test, which also stands for the drive of its data.
QString ProgramFolder(const QTemporaryDir& folder) {
    QDir().mkpath(folder.filePath("Tests"));
    const QString name = QString("Tests/") + TestName + ".txt";
    QFile::copy(QString(SAMPLE_PROGRAM_FOLDER) + "/" + name, folder.filePath(name));
    return folder.path();
}

// The sample test on a bench with its cable plugged in, the operator confirming the report
// information with a new serial number each time and saving or printing into the folder.
struct DayRig {
    DayRig()
        : output_(ProgramFolder(folder_)), rig(std::make_unique<bench_rig::WindowRig>(
                                               output_, TestName, Bench24(), sim::Timing::Zero())),
          p(rig->p), frm(rig->frm) {
        p.dialogs.OnShow = [this](QDialog& dialog) {
            if (auto* serial = dynamic_cast<TSerialFrm*>(&dialog)) {
                serial->ComboBoxOperator->setEditText("J. Martin");
                serial->ComboBoxModel->setEditText("C-24");
                serial->ComboBoxSerialNumber->setEditText(QString("Run %1").arg(++serials_));
                serial->ButtonOK->click();
            }
        };
        p.dialogs.OnPrint = [this](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(output_ + "/certificate.pdf");
            return true;
        };
    }

    // One run, the report saved at its end; every tenth run also a Save and a Print.
    void Run(int number) {
        p.dialogs.saveAnswers.push_back((output_ + "/run.txt").toStdString());
        frm->StartBtnClick();
        if (number % 10 == 0) {
            p.dialogs.saveAnswers.push_back((output_ + "/saved.rtf").toStdString());
            frm->SaveBtnClick();
            frm->PrintButtonClick();
        }
        QCoreApplication::processEvents();
    }

    Memory Now() const {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        malloc_trim(0);
        return {HeapBytes(), ResidentBytes(),
                static_cast<int>(frm->findChildren<QDialog*>().size()),
                static_cast<int>(QApplication::allWidgets().size())};
    }

private:
    QTemporaryDir folder_;

public:
    QString output_;
    std::unique_ptr<bench_rig::WindowRig> rig;
    testing_support::TestPlatform& p;
    std::unique_ptr<TMainFrm>& frm;

private:
    int serials_ = 0;
};

void PrintHeader(const char* unit) {
    std::printf("  %8s %14s %14s %14s %8s %8s\n", unit, "heap held", "held/each", "resident/each",
                "dialogs", "widgets");
}

void PrintRow(int count, const Memory& base, const Memory& now) {
    const double held = now.heap - base.heap;
    std::printf("  %8d %11.1f KB %11.2f KB %11.2f KB %8d %8d\n", count, held / 1024,
                held / 1024 / count, (now.resident - base.resident) / 1024 / count, now.dialogs,
                now.widgets);
}

// The heap held after many as a multiple of that held after few: many / few when each one
// holds the same, near 1 when it levels off.
void PrintRatio(int few, int many, const Memory& base, const Memory& atFew, const Memory& atMany) {
    constexpr double Measurable = 64 * 1024;
    const double heldFew = atFew.heap - base.heap, heldMany = atMany.heap - base.heap;
    if (heldFew < Measurable && heldMany < Measurable)
        std::printf("  held after %d and after %d: both under 64 KB, nothing held\n", few, many);
    else
        std::printf("  held after %d / held after %d: %.2f (%.2f when each holds the same)\n", many,
                    few, heldMany / std::max(heldFew, Measurable), double(many) / few);
}

// Runs at two counts with `remembered` serial numbers in the list before the first run.
void DayOfRuns(int remembered, int fewRuns, int manyRuns) {
    DayRig rig;
    for (int i = 0; i < remembered; ++i)
        rig.frm->SerialNumberList.push_back("SN-" + std::to_string(100000 + i));
    // The first runs make what a run makes once: fonts, pictures, the printer's set-up.
    constexpr int Warm = 10;
    for (int run = 1; run <= Warm; ++run) rig.Run(run);
    const Memory base = rig.Now();

    std::printf("Runs with %d remembered serial numbers (after the first %d: %.1f MB heap, "
                "%.1f MB resident)\n",
                remembered, Warm, base.heap / 1048576, base.resident / 1048576);
    PrintHeader("runs");
    int run = Warm;
    for (; run < Warm + fewRuns; ++run) rig.Run(run + 1);
    const Memory few = rig.Now();
    PrintRow(fewRuns, base, few);
    for (; run < Warm + manyRuns; ++run) rig.Run(run + 1);
    const Memory many = rig.Now();
    PrintRow(manyRuns, base, many);
    PrintRatio(fewRuns, manyRuns, base, few, many);
}

// Connect, then disconnect by the timer's next tick, `cycles` times.
bool ConnectCycles(DayRig& rig, int cycles) {
    for (int i = 0; i < cycles; ++i) {
        rig.frm->PowerBtnClick(); // asks for the disconnect
        rig.p.clock.Advance(250'000);
        rig.p.events.ProcessMessages(); // the tick disconnects
        rig.frm->PowerBtnClick();       // connects again
        if (!rig.frm->Connected) {
            std::printf("  the connect failed at cycle %d\n", i + 1);
            return false;
        }
    }
    return true;
}

void ConnectAndDisconnect(int fewCycles, int manyCycles) {
    DayRig rig;
    if (!ConnectCycles(rig, 20)) return;
    const Memory base = rig.Now();
    std::printf("Connect and disconnect\n");
    PrintHeader("cycles");
    if (!ConnectCycles(rig, fewCycles)) return;
    const Memory few = rig.Now();
    PrintRow(fewCycles, base, few);
    if (!ConnectCycles(rig, manyCycles - fewCycles)) return;
    const Memory many = rig.Now();
    PrintRow(manyCycles, base, many);
    PrintRatio(fewCycles, manyCycles, base, few, many);
}

// Box self-tests in one window on the default bench, its careful operator probing each pin:
// the heap after the 3rd and after the 13th, counted from before the first. The take-out panel
// changes colour thousands of times in each; a self-test holds nothing when the two are alike.
void SelfTests(int few, int many) {
    DayRig rig;
    sim::BenchOperator bench(rig.rig->box, sim::BenchOperator::Kind::Careful);
    rig.p.boxes.OnShow = [&bench](const platform::MessageBoxRequest& request) {
        bench.Confirmed(request.Text);
    };
    rig.frm->CableLst->setCurrentIndex(
        rig.frm->CableLst->findText(QString::fromUtf8(definitions::SelfTestEntry)));
    rig.frm->CableLstChange();
    const Memory base = rig.Now();
    std::printf("Box self-tests (before the first: %.1f MB heap, %.1f MB resident)\n",
                base.heap / 1048576, base.resident / 1048576);
    PrintHeader("runs");
    int run = 0;
    for (; run < few; ++run) rig.Run(run + 1);
    const Memory atFew = rig.Now();
    PrintRow(few, base, atFew);
    for (; run < many; ++run) rig.Run(run + 1);
    const Memory atMany = rig.Now();
    PrintRow(many, base, atMany);
    std::printf("  held after %d - held after %d: %.1f KB\n", many, few,
                (atMany.heap - atFew.heap) / 1024);
    PrintRatio(few, many, base, atFew, atMany);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetUpApplication();
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    const int fewRuns = quick ? 5 : 20, manyRuns = quick ? 20 : 80;

    // `--self-test [FEW MANY]` measures the self-tests alone.
    if (argc > 1 && std::string(argv[1]) == "--self-test") {
        SelfTests(argc > 3 ? std::atoi(argv[2]) : 3, argc > 3 ? std::atoi(argv[3]) : 13);
        return 0;
    }
    SelfTests(3, 13);
    DayOfRuns(0, fewRuns, manyRuns);
    DayOfRuns(10000, fewRuns, manyRuns);
    ConnectAndDisconnect(quick ? 250 : 1000, quick ? 1000 : 4000);
    return 0;
}
