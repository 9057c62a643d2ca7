// The connect procedure of the power button and the USB-driver check.

#include <QCoreApplication>
#include <QPushButton>

#include <cstring>

#include "interface/ColorLabel.h"
#include "interface/Main.h"
#include "interface/widgets/ImageControl.h"
#include "link/FramedExchange.h"

namespace {
const char* const BoxIdentification = "TKCALBv1";

// Socket size by the first byte of the configuration block, taken as a signed byte >> 4.
int32_t SocketLimitOf(uint8_t firstByte) {
    constexpr int32_t sizes[8] = {19, 24, 26, 41, 48, 55, 61, 96};
    const int code = static_cast<int8_t>(firstByte) >> 4;
    return code < 0 ? 0 : sizes[code];
}
} // namespace

int CompareFirmwareVersions(const char* a, const char* b) {
    for (size_t i = 0;; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

namespace {
// One handshake byte, its answer waited for as a late one. An answer that did not come is owed:
// the next exchange reads it first, whether this connect goes on or the next click's does.
int Probe(TPortVirt& port, uint8_t probe) {
    port.Resync();
    port.WriteByte(probe);
    const int answer = port.ReadByte(1000 + StallAllowanceMs);
    if (answer < 0) port.MarkOwed(1);
    return answer;
}
} // namespace

// The handshake tells a lost link its own way: only the line is brought into step here.
int TMainFrm::BoxProbe() {
    return Probe(*Port, 'w');
}

int TMainFrm::BoxProbeHighBit() {
    return Probe(*Port, 0xF7);
}

void TMainFrm::BoxReadVersion() {
    // The version and the block are used only as they came whole from one 'V': the socket size
    // of a block read from a line out of step would be another byte's.
    std::array<char, 8> version{};
    uint8_t block[64];
    bool oldFirmware = false;
    boxlink::RunAttempts(*Port, 'V', false, [&] {
        Port->WriteByte('V');
        // A box of firmware "1.00" sends no block: until the text is there, the block may follow.
        if (!boxlink::ReadOwed(*Port, reinterpret_cast<uint8_t*>(version.data()), 5, 100,
                               sizeof block))
            return boxlink::Attempt::Missing;
        oldFirmware = std::strcmp(version.data(), "1.00") == 0;
        if (oldFirmware) return boxlink::Attempt::Done;
        return boxlink::ReadOwed(*Port, block, sizeof block, 100) ? boxlink::Attempt::Done
                                                                  : boxlink::Attempt::Missing;
    });
    FirmwareVersion = version;
    if (oldFirmware) {
        SocketLimit = 96;
        HtSelectable = 0;
        return;
    }
    SocketLimit = SocketLimitOf(block[0]);
    HtSelectable = CompareFirmwareVersions(FirmwareVersion.data(), "1.03") >= 0 ? 1 : 0;
}

void TMainFrm::FailedDisplay() {
    StaticTextStatus->setText("OFF");
    StaticTextStatus->SetTextColour(platform::clMaroon);
    PowerBtn->setText(" Connect ");
    PowerBtn->setEnabled(true);
    ResetSupplyLabels();
    Connected = false;
}

void TMainFrm::ConnectCommonEnd() {
    ReloadSelfTest();
    services_.cursor.SetCursor(platform::CursorShape::Default);
}

void TMainFrm::PowerBtnClick() {
    FirmwareVersion.fill(0);
    std::memset(FirmwareVersion.data(), ' ', 5);
    if (Connected) {
        DisconnectRequested = true;
        ConnectCommonEnd();
        return;
    }
    auto& events = services_.events;
    services_.cursor.SetCursor(platform::CursorShape::Hourglass);
    StaticTextStatus->setText("Connecting...");
    StaticTextStatus->SetTextColour(platform::clGray);
    if (!Port) Port = std::make_unique<TPortUSB>(services_);
    PowerBtn->setEnabled(false);
    events.ProcessMessages();

    linkLossTold_ = false;
    if (Port->Open(5, 9600, "", false, "", 0) == 0) {
        std::string text = "Unable to open port";
        if (Port->LastFault() == DeviceFault::AccessDenied)
            text += std::string("\n") + AccessDeniedText;
        ShowMessage(text, platform::MsgIcon::Warning);
        FailedDisplay();
        ConnectCommonEnd();
        return;
    }
    std::string serial;
    Port->GetSerialNumber(serial);
    if (LinkLost(Port->LastFault())) {
        // Gone before it could be identified: no command was sent, the chip's own string did
        // not come.
        TellLinkLost(BoxCommandFailed('\0', Port->LastFault()));
        FailedDisplay();
        ConnectCommonEnd();
        return;
    }
    if (serial != BoxIdentification) {
        ShowMessage("Connected to an unknown device\n(Wrong device ID)",
                    platform::MsgIcon::Warning);
        DisconnectRequested = true;
        FailedDisplay();
        ConnectCommonEnd();
        return;
    }
    Connected = true;
    events.ProcessMessages();
    Port->PurgeRx();

    // Two probes tell a well-configured driver from one that loops back or strips bit 7.
    auto probe = [this](char command, int answer, int good, int driverFault) {
        if (answer == good) return true;
        if (answer == driverFault)
            RunUsbDriverCheck();
        else if (LinkLost(Port->LastFault()))
            TellLinkLost(BoxCommandFailed(command, Port->LastFault()));
        else if (answer < 0)
            ShowMessage("Communication time-out", platform::MsgIcon::Warning);
        else
            ShowMessage("Unknown feedback", platform::MsgIcon::Warning);
        DisconnectRequested = true;
        return false;
    };
    if (!probe('w', BoxProbe(), 't', 'w')) return;
    if (!probe('\xF7', BoxProbeHighBit(), 'w', 't')) return;
    events.ProcessMessages();
    services_.clock.Sleep(10);

    try {
        BoxReadVersion();
        SetSocketHint("Socket Limit : " + std::to_string(SocketLimit));
        StaticTextVersion->setText(QString::fromLatin1(FirmwareVersion.data()));

        services_.clock.Sleep(10);
        services_.clock.Sleep(50);
        BoxReadSupplies();
        CheckSupplies();
        ClearReport();
        DetectSwitchBoards();
        CheckStandbyValues();
    } catch (const BoxCommandFailed& failure) {
        // A box that falls silent or goes after the handshake: say so and leave the program
        // usable, disconnected by the next tick, instead of half connected with the button
        // disabled.
        TellBoxFailure(failure);
        DisconnectRequested = true;
        FailedDisplay();
        ConnectCommonEnd();
        return;
    }

    Port->GetVersions(image2Hint_);
    Image2->setToolTip(QString::fromStdString(image2Hint_));
    StaticTextStatus->setText("Connected");
    StaticTextStatus->SetTextColour(platform::clGreen);
    PowerBtn->setText(" Disconnect ");
    events.ProcessMessages();
    PowerBtn->setEnabled(true);
    StartBtn->setEnabled(true);
    ConnectCommonEnd();
}

void TMainFrm::RunUsbDriverCheck() {
    ShowMessage("USB Driver configuration seems incorrect,\nPortvet.exe will perform a "
                "verification...",
                platform::MsgIcon::Warning);
    services_.process.StartProgram(services_.process.ProgramFolder() + "Portvet.exe", " ");
    FailedDisplay();
    services_.cursor.SetCursor(platform::CursorShape::Default);
}
