// Both programs over the emulated chip when the box or the fixture was never properly seen: the
// chip unplugged before its identification or its handshake, a bus that failed the read of the
// identification once, writes that kept failing. What the operator is told is what happened.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "boardtester/Main.h"
#include "interface/ColorLabel.h"
#include "interface/Main.h"
#include "platform/LibFtdiDriver.h"
#include "tests/boardtester/FakePortCtl.h"
#include "tests/support/TestServices.h"
#include "tests/usb/UsbBed.h"
#include "tests/usb/WatchedDriver.h"

namespace usbemu {
namespace {

using namespace platform;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

// A window's platform in real time: the main window's timer is left to the test to tick, the
// rest recorded or scripted.
struct Platform {
    Platform() {
        process.programFolder = std::string(SAMPLE_PROGRAM_FOLDER) + "/";
        process.dataRoot = data.path().toStdString();
    }
    Services ServicesWith(FtdiDriver& driver) {
        return Services{clock,  driver, boxes,   events,  cursor,
                        timers, tones,  process, devices, dialogs};
    }
    Lines Boxes() const {
        Lines shown;
        for (const auto& s : boxes.History())
            shown.push_back(std::string(Name(s.Request.Icon)) + ": " + s.Request.Text);
        return shown;
    }
    RealClock clock;
    QTemporaryDir data;
    VirtualClock still;
    VirtualTimers timers{still};
    ScriptedMessageBoxes boxes;
    ScriptedEventPump events;
    RecordingCursor cursor;
    RecordingTones tones{clock};
    RecordingProcess process;
    ManualDeviceWatcher devices;
    testing_support::ScriptedDialogs dialogs;
};

class NeverSeen : public ::testing::Test {
protected:
    void TearDown() override {
        if (bed) {
            EXPECT_THAT(bed->Faults(), IsEmpty());
        }
    }
    std::unique_ptr<UsbBed> bed;
    LibFtdiDriver libftdi;
    WatchedDriver driver{libftdi};
};

// Calbrix on the bed, its window kept for the test.
struct Calbrix {
    explicit Calbrix(FtdiDriver& driver) : services(p.ServicesWith(driver)), frm(services) {
        frm.Timer1->SetEnabled(false);
    }
    ~Calbrix() {
        if (frm.Port) frm.Port->Close();
    }
    Platform p;
    Services services;
    TMainFrm frm;
};

const std::string Unplugged = "warning: Calbrix box USB link lost (unplugged)";

// Unplugged after the port opened, before the box's serial string was read: the unplug is told,
// not a box of another kind, and the next tick ends the connection.
TEST_F(NeverSeen, CalbrixUnpluggedBeforeItsIdentificationIsToldSo) {
    bed = std::make_unique<UsbBed>(CalbrixChip());
    driver.beforeReadEeprom = [this] { bed->Unplug(); };
    Calbrix calbrix(driver);
    calbrix.frm.PowerBtnClick();
    EXPECT_EQ(calbrix.p.Boxes(), Lines{Unplugged});
    EXPECT_FALSE(calbrix.frm.Connected);
    EXPECT_TRUE(calbrix.frm.DisconnectRequested);
    EXPECT_EQ(calbrix.frm.StaticTextStatus->text().toStdString(), "OFF");
    EXPECT_TRUE(calbrix.frm.PowerBtn->isEnabled());
    calbrix.frm.Timer1Timer();
    EXPECT_EQ(calbrix.frm.Port->GetPortNumber(), 0) << "the port stays open";
    EXPECT_EQ(calbrix.p.Boxes(), Lines{Unplugged});
    // Nothing went to a box that was never identified.
    EXPECT_THAT(bed->WithChip([](FtdiChip& chip) { return chip.Line().Wire(); }), IsEmpty());
}

// One failed control transfer of the identification's string reads, as on a noisy bus, is that
// transfer's failure: the read is tried again and the genuine box connects.
TEST_F(NeverSeen, AFailedTransferOfTheIdentificationIsTriedAgain) {
    const struct {
        const char* what;
        uint16_t value; // GET_DESCRIPTOR of a string: 0x03, then its index
        int error;
    } cases[] = {
        {"the languages of the strings", 0x0300, -EPROTO},
        {"the serial string", 0x0303, -EPROTO},
        {"the serial string, stalled", 0x0303, -EPIPE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bed = std::make_unique<UsbBed>(CalbrixChip());
        TransferFault fault;
        fault.endpoint = 0;
        fault.error = c.error;
        fault.request = 0x06;
        fault.value = c.value;
        bed->AddTransferFault(fault);
        {
            Calbrix calbrix(driver);
            calbrix.frm.PowerBtnClick();
            EXPECT_TRUE(calbrix.frm.Connected);
            EXPECT_EQ(calbrix.p.Boxes(), Lines{});
            EXPECT_EQ(calbrix.frm.StaticTextStatus->text().toStdString(), "Connected");
        }
        EXPECT_THAT(bed->FailedTransfers(),
                    ElementsAre(c.error == -EPIPE ? "0x00 EPIPE" : "0x00 EPROTO"));
        EXPECT_THAT(bed->Faults(), IsEmpty());
        bed.reset();
    }
}

Lines RelmoraLog(FtdiDriver& driver) {
    Platform p;
    Services services = p.ServicesWith(driver);
    boardtester_tests::FakePortCtlFactory serialPorts;
    relmora::TMainFrm frm(services, serialPorts);
    frm.PortComboBox->setCurrentText("USB");
    frm.TestButtonClick();
    return frm.LogLines();
}

// The fixture gone at its handshake, before its reply: unplugged once the command reached it,
// or given up by the driver after writes of the command that kept failing. The log says the
// link was lost, not that the fixture kept silent.
TEST_F(NeverSeen, RelmoraLostAtTheHandshakeIsToldSo) {
    {
        SCOPED_TRACE("unplugged");
        bed = std::make_unique<UsbBed>(FixtureChip());
        bed->UnplugAfter(UsbBed::OutEndpoint, 1);
        EXPECT_EQ(RelmoraLog(driver), Lines{"Test hardware USB link lost (unplugged)"});
        EXPECT_THAT(bed->Events(), ::testing::Contains("unplugged"));
        bed.reset();
    }
    {
        SCOPED_TRACE("given up");
        bed = std::make_unique<UsbBed>(FixtureChip());
        bed->AddTransferFault({UsbBed::OutEndpoint, -EPROTO, 0, -1});
        EXPECT_EQ(RelmoraLog(driver),
                  Lines{"Test hardware USB link lost (too many transfer errors)"});
        EXPECT_GE(bed->FailedTransfers().size(), 4u);
        EXPECT_THAT(bed->WithChip([](FtdiChip& chip) { return chip.Line().Wire(); }), IsEmpty());
    }
}

} // namespace
} // namespace usbemu
