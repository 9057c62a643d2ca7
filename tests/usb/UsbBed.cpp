/*
 * Emulates a USB serial chip inside a umockdev test bed: the constructor builds a sysfs record
 * from the chip's strings and descriptors and attaches an ioctl handler to the device node, and
 * Handle answers each usbdevfs request the preload library passes on. Submitted URBs are kept in
 * urbs_ and driven by Advance, which feeds bulk OUT bytes to the chip, collects bulk IN packets
 * from it, applies injected transfer errors and carries out a scheduled unplug. A reap finds
 * nothing finished is held on a GSource timer until a transfer finishes, another thread calls
 * ioctl, or a time limit passes. All bed state is guarded by mutex_, and the list of held reaps
 * also by heldMutex_. The process-wide ioctl below counts callers in g_inIoctl so that held reaps
 * can be let go. Tests read events, faults and transfers, and WaitUntil sleeps on changed_, which
 * is notified after each handled request.
 */
#include "tests/usb/UsbBed.h"

#include <umockdev.h>

#include <dlfcn.h>

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace usbemu {

namespace {

// Must name the same node as the record's N: and DEVNAME lines, since the handler is attached to
// this path.
constexpr const char* DeviceNode = "/dev/bus/usb/001/002";
// Below /sys in the bed.
constexpr const char* DevicePath = "/devices/pci0000:00/0000:00:14.0/usb1/1-1";
// Short aliases used throughout to tell the bulk IN and bulk OUT transfers apart.
constexpr uint8_t BulkIn = UsbBed::InEndpoint;
constexpr uint8_t BulkOut = UsbBed::OutEndpoint;
// A reap that must not block and finds nothing done is held at most this long: libusb handles
// its transfers' time-outs only between reaps.
constexpr uint64_t LongestReapHoldNs = 10'000'000;

// Threads of the process inside an ioctl now. umockdev's preload library sends the requests on
// one device node one at a time: while a reap is held here, another thread's request on the
// node waits for it. The test program's own ioctl (below) counts the callers, so that a held
// reap is let go as soon as anyone else needs to ask.
std::atomic<int> g_inIoctl{0};
// Every live bed, so that the process-wide ioctl can wake the held reaps of each one; the
// constructor inserts a bed last and the destructor erases it first, both under g_bedsMutex.
std::mutex g_bedsMutex;
std::set<UsbBed*> g_beds;

using IoctlFunction = int (*)(int, unsigned long, ...);

// Looked up once through RTLD_NEXT, so the call goes on to the next ioctl after this program's own
// (the preload library's), not back into the override.
IoctlFunction NextIoctl() {
    static const auto next = reinterpret_cast<IoctlFunction>(dlsym(RTLD_NEXT, "ioctl"));
    return next;
}

// Runs the reap's callback and returns its verdict, so the callback alone decides whether the
// source stays; with no prepare or check, the source fires only when its ready time comes.
gboolean DispatchHeld(GSource*, GSourceFunc callback, gpointer data) {
    return callback(data);
}
GSourceFuncs HeldFuncs = {nullptr, nullptr, &DispatchHeld, nullptr, nullptr, nullptr};

struct IoctlName {
    unsigned long request;
    const char* name;
};
// Used only to name requests in fault texts; a request not listed falls back to hexadecimal.
const std::array<IoctlName, 22> IoctlNames = {{
    {USBDEVFS_CONTROL, "USBDEVFS_CONTROL"},
    {USBDEVFS_BULK, "USBDEVFS_BULK"},
    {USBDEVFS_RESETEP, "USBDEVFS_RESETEP"},
    {USBDEVFS_SETINTERFACE, "USBDEVFS_SETINTERFACE"},
    {USBDEVFS_SETCONFIGURATION, "USBDEVFS_SETCONFIGURATION"},
    {USBDEVFS_GETDRIVER, "USBDEVFS_GETDRIVER"},
    {USBDEVFS_SUBMITURB, "USBDEVFS_SUBMITURB"},
    {USBDEVFS_DISCARDURB, "USBDEVFS_DISCARDURB"},
    {USBDEVFS_REAPURB, "USBDEVFS_REAPURB"},
    {USBDEVFS_REAPURBNDELAY, "USBDEVFS_REAPURBNDELAY"},
    {USBDEVFS_CLAIMINTERFACE, "USBDEVFS_CLAIMINTERFACE"},
    {USBDEVFS_RELEASEINTERFACE, "USBDEVFS_RELEASEINTERFACE"},
    {USBDEVFS_CONNECTINFO, "USBDEVFS_CONNECTINFO"},
    {USBDEVFS_IOCTL, "USBDEVFS_IOCTL"},
    {USBDEVFS_RESET, "USBDEVFS_RESET"},
    {USBDEVFS_CLEAR_HALT, "USBDEVFS_CLEAR_HALT"},
    {USBDEVFS_DISCONNECT, "USBDEVFS_DISCONNECT"},
    {USBDEVFS_CONNECT, "USBDEVFS_CONNECT"},
    {USBDEVFS_GET_CAPABILITIES, "USBDEVFS_GET_CAPABILITIES"},
    {USBDEVFS_DISCONNECT_CLAIM, "USBDEVFS_DISCONNECT_CLAIM"},
    {USBDEVFS_ALLOC_STREAMS, "USBDEVFS_ALLOC_STREAMS"},
    {USBDEVFS_GET_SPEED, "USBDEVFS_GET_SPEED"},
}};

// A linear search; an unknown request 0x1234 gives "ioctl 0x00001234".
std::string IoctlText(unsigned long request) {
    for (const auto& n : IoctlNames)
        if (n.request == request) return n.name;
    char text[40];
    std::snprintf(text, sizeof text, "ioctl 0x%08lX", request);
    return text;
}

// Two lowercase digits per byte, e.g. {0x12, 0x01} gives "1201"; this is the form the record's H:
// line takes.
std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char two[3];
    for (const uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// For example, endpoint 0x81 with -EPIPE gives "0x81 EPIPE", and an unnamed -5 on 0x02 gives "0x02
// error -5".
std::string TransferText(uint8_t endpoint, int error) {
    const char* name = error == -EPROTO      ? "EPROTO"
                       : error == -EILSEQ    ? "EILSEQ"
                       : error == -EPIPE     ? "EPIPE"
                       : error == -EOVERFLOW ? "EOVERFLOW"
                                             : nullptr;
    char text[40];
    if (name)
        std::snprintf(text, sizeof text, "0x%02X %s", endpoint, name);
    else
        std::snprintf(text, sizeof text, "0x%02X error %d", endpoint, error);
    return text;
}

// The data in a bulk IN transfer: every packet of it starts with two status bytes.
uint64_t DataBytes(size_t transferBytes) {
    // Packets are counted rounding up, since the last one may be short: with 64-byte packets, 130
    // bytes are 3 packets and carry 124 data bytes; zero bytes carry zero.
    const size_t packets = (transferBytes + FtdiChip::PacketBytes - 1) / FtdiChip::PacketBytes;
    return transferBytes - 2 * packets;
}

// Monotonic nanoseconds; NowNs subtracts the bed's start so that the chip sees times starting near
// zero.
uint64_t SteadyNs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

// Lets DataRef drop the reference that a resolve handed over.
struct DataUnref {
    void operator()(UMockdevIoctlData* data) const { g_object_unref(data); }
};
// A block of the client's memory: the resolve hands over a reference of its own (the parent
// keeps another until the request completes).
using DataRef = std::unique_ptr<UMockdevIoctlData, DataUnref>;

// Resolves a block of the client's memory, or nothing (a fault already said why).
DataRef Resolve(UMockdevIoctlData* data, size_t offset, size_t length) {
    GError* error = nullptr;
    DataRef block(umockdev_ioctl_data_resolve(data, offset, length, &error));
    if (error != nullptr) g_error_free(error);
    return block;
}

} // namespace

// One submitted usbdevfs_urb: it owns a reference each to the client, the resolved urb and its
// buffer, so erasing it from urbs_ frees all three. clientAddress is the urb's address as the
// client sees it, which DISCARDURB matches; in and outTaken record a bulk transfer's progress;
// doneNs orders the reaps.
struct UsbBed::Urb {
    UMockdevIoctlClient* client = nullptr;
    UMockdevIoctlData* urb = nullptr;
    UMockdevIoctlData* buffer = nullptr;
    unsigned long clientAddress = 0;
    uint8_t type = 0;
    uint8_t endpoint = 0;
    FtdiChip::InTransfer in;
    size_t outTaken = 0;
    bool done = false;
    uint64_t doneNs = 0;

    // Writes to status and actual_length land in the resolved copy of the client's urb.
    usbdevfs_urb& Fields() { return *reinterpret_cast<usbdevfs_urb*>(urb->data); }
    ~Urb() {
        if (buffer) g_object_unref(buffer);
        if (urb) g_object_unref(urb);
        if (client) g_object_unref(client);
    }
};

// A reap answered later, from a timer on the handler's thread.
struct UsbBed::HeldReap {
    UsbBed* bed = nullptr;
    UMockdevIoctlClient* client = nullptr;
    bool blocking = false;
    uint64_t sinceNs = 0;
    GSource* source = nullptr;
};

// A substring test: any LD_PRELOAD that mentions the library counts.
bool UsbBed::Preloaded() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

// Checks the preload library before creating anything. Each failure after that unrefs what was
// made before throwing, and the bed joins g_beds only once nothing can throw, so a failed
// construction leaves no entry.
UsbBed::UsbBed(std::unique_ptr<FtdiChip> chip) : chip_(std::move(chip)), startNs_(SteadyNs()) {
    if (!Preloaded())
        throw std::runtime_error("the emulated chip needs umockdev's preload library: run under "
                                 "umockdev-wrapper or LD_PRELOAD=libumockdev-preload.so.0");
    testbed_ = umockdev_testbed_new();
    // P: is the sysfs path, N: the node, E: the udev properties, A: the attributes, and H: binary
    // attributes in hex; the strings and descriptors come from the chip.
    const std::string record = std::string("P: ") + DevicePath +
                               "\n"
                               "N: bus/usb/001/002\n"
                               "E: DEVNAME=/dev/bus/usb/001/002\n"
                               "E: DEVTYPE=usb_device\n"
                               "E: SUBSYSTEM=usb\n"
                               "E: BUSNUM=001\n"
                               "E: DEVNUM=002\n"
                               "E: PRODUCT=403/6001/600\n"
                               "A: busnum=1\n"
                               "A: devnum=2\n"
                               "A: dev=189:1\n"
                               "A: idVendor=0403\n"
                               "A: idProduct=6001\n"
                               "A: bcdDevice=0600\n"
                               "A: speed=12\n"
                               "A: bConfigurationValue=1\n"
                               "A: bNumConfigurations=1\n"
                               "A: bNumInterfaces= 1\n"
                               "A: manufacturer=" +
                               chip_->Strings().manufacturer +
                               "\nA: product=" + chip_->Strings().description +
                               "\nA: serial=" + chip_->Strings().serial +
                               "\nH: descriptors=" + Hex(chip_->Descriptors()) + "\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, record.c_str(), &error)) {
        const std::string why = error ? error->message : "?";
        if (error) g_error_free(error);
        g_object_unref(testbed_);
        throw std::runtime_error("the test bed refused the device: " + why);
    }
    // Kept for the remove uevent and the device's removal on unplug.
    sysPath_ = std::string("/sys") + DevicePath;
    handler_ = umockdev_ioctl_base_new();
    // Each handler gets this bed as data; the destructor disconnects them by the same data.
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&UsbBed::OnIoctl), this);
    g_signal_connect(handler_, "client-connected", G_CALLBACK(&UsbBed::OnConnected), this);
    g_signal_connect(handler_, "client-vanished", G_CALLBACK(&UsbBed::OnVanished), this);
    if (!umockdev_testbed_attach_ioctl(testbed_, DeviceNode, handler_, &error)) {
        const std::string why = error ? error->message : "?";
        if (error) g_error_free(error);
        g_object_unref(handler_);
        g_object_unref(testbed_);
        throw std::runtime_error("the test bed refused the handler: " + why);
    }
    std::lock_guard<std::mutex> lock(g_bedsMutex);
    g_beds.insert(this);
}

// Leaves g_beds first so the ioctl override can no longer wake this bed, and joins the removal
// thread before detaching. The handler is detached only while the device is plugged, then the held
// reaps and URBs are freed under mutex_.
UsbBed::~UsbBed() {
    {
        std::lock_guard<std::mutex> lock(g_bedsMutex);
        g_beds.erase(this);
    }
    if (remover_.joinable()) remover_.join();
    GError* error = nullptr;
    if (!unplugged_) umockdev_testbed_detach_ioctl(testbed_, DeviceNode, &error);
    if (error) g_error_free(error);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        while (!held_.empty()) DropHeld(held_.back());
        urbs_.clear();
    }
    g_signal_handlers_disconnect_by_data(handler_, this);
    g_object_unref(handler_);
    g_object_unref(testbed_);
}

uint64_t UsbBed::NowNs() const {
    return SteadyNs() - startNs_;
}

// The chip's faults come first, then the bed's own.
std::vector<std::string> UsbBed::Faults() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> all = chip_->Faults();
    all.insert(all.end(), faults_.begin(), faults_.end());
    return all;
}

std::vector<std::string> UsbBed::Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<UsbBed::Transfer> UsbBed::Transfers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return transfers_;
}

// Callers already hold mutex_; every call is made from Handle or the handlers it calls.
void UsbBed::Fault(std::string text) {
    faults_.push_back(std::move(text));
}

// After this the node is read-only for everyone, so opening it for writing is refused. The first
// chmod that fails throws with errno's text.
void UsbBed::DenyAccess() {
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    const std::string folder = root;
    g_free(root);
    // Made by mkdtemp for its owner alone: every user may enter it, and make in it the sockets by
    // which the preload library passes on the bed's device events (as any user may listen to
    // udev's); the folders below it are everyone's to enter.
    // The preload library reaches the bed through the node's socket for every open, also one
    // that the node refuses: every user may connect to it.
    if (::chmod(folder.c_str(), 01777) != 0 ||
        ::chmod((folder + "/ioctl" + DeviceNode).c_str(), 0777) != 0 ||
        ::chmod((folder + DeviceNode).c_str(), 0444) != 0)
        throw std::runtime_error("the bed's device node keeps its rights: " +
                                 std::string(std::strerror(errno)));
}

void UsbBed::ReleaseRefusedOpens() {
    // Closing an fd -1 the library does not hold is a plain EBADF; a refused open of libusb
    // leaves one or two.
    for (int i = 0; i < 4; ++i) (void)::close(-1);
}

// Faults are tried in the order added. A count above zero is used up one match at a time: a fault
// with count 2 fires twice and is then removed. A count of zero never runs out.
void UsbBed::AddTransferFault(const TransferFault& fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fault.endpoint != 0 && fault.endpoint != BulkIn && fault.endpoint != BulkOut)
        throw std::invalid_argument("the chip has endpoints 0, 0x81 and 0x02 only");
    if (fault.error >= 0) throw std::invalid_argument("a transfer fault is a negative errno");
    if (fault.carriesData && fault.endpoint != BulkIn)
        throw std::invalid_argument("only a transfer from the chip carries data to the host");
    transferFaults_.push_back(fault);
}

std::optional<std::chrono::steady_clock::time_point> UsbBed::FirstFailure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return firstFailure_;
}

// The predicate runs with mutex_ held, on every notify of changed_ and once on entry, so it must
// not call a bed method that locks mutex_. Progress counts the bytes both ways, the IN transfers
// submitted and the failures. The result is false if most passes with the predicate still false.
bool UsbBed::WaitUntil(const std::function<bool(const Progress&)>& done,
                       std::chrono::milliseconds most) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, most, [&] {
        size_t in = 0;
        for (const auto& t : transfers_) in += t.in ? 1 : 0;
        return done(Progress{bytesIn_, bytesOut_, in, failed_.size()});
    });
}

uint64_t UsbBed::BytesIn() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytesIn_;
}

std::vector<std::string> UsbBed::FailedTransfers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
}

// Caller holds mutex_. With carrying false, it is asked as a transfer starts, before any data;
// with carrying true, as an IN transfer that brought data ends. A halted endpoint fails every
// start with EPIPE until CLEAR_HALT. Otherwise the first fault for this endpoint, with the same
// carrying flag, whose afterBytes has been reached is used: with {0x81, afterBytes 100, -EPROTO,
// count 1}, IN transfers pass while bytesIn_ is 60, and the first one to start at 100 or more
// fails and uses the fault up.
int UsbBed::TransferError(uint8_t endpoint, bool carrying) {
    int error = 0;
    if (halted_.count(endpoint) != 0 && !carrying) {
        error = -EPIPE;
    } else {
        const uint64_t moved = endpoint == BulkIn ? bytesIn_ : bytesOut_;
        const auto it = std::find_if(
            transferFaults_.begin(), transferFaults_.end(), [&](const TransferFault& f) {
                return f.endpoint == endpoint && moved >= f.afterBytes && f.carriesData == carrying;
            });
        if (it == transferFaults_.end()) return 0;
        error = it->error;
        if (it->count > 0 && --it->count == 0) transferFaults_.erase(it);
        // An injected EPIPE stalls the endpoint, so later transfers fail too until the host clears
        // the halt.
        if (error == -EPIPE) halted_.insert(endpoint);
    }
    failed_.push_back(TransferText(endpoint, error));
    if (!firstFailure_) firstFailure_ = std::chrono::steady_clock::now();
    return error;
}

// Matches on bRequest and wValue only, with the threshold taken from the bytes sent out; unlike
// bulk errors, an EPIPE here leaves no halt behind.
int UsbBed::ControlError(const ControlSetup& setup) {
    const auto it =
        std::find_if(transferFaults_.begin(), transferFaults_.end(), [&](const TransferFault& f) {
            return f.endpoint == 0 && f.request == setup.request && f.value == setup.value &&
                   bytesOut_ >= f.afterBytes;
        });
    if (it == transferFaults_.end()) return 0;
    const int error = it->error;
    if (it->count > 0 && --it->count == 0) transferFaults_.erase(it);
    failed_.push_back(TransferText(0, error));
    if (!firstFailure_) firstFailure_ = std::chrono::steady_clock::now();
    return error;
}

// Replaces any earlier setting; Advance checks it each time bytes move.
void UsbBed::UnplugAfter(uint8_t endpoint, uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (endpoint != BulkIn && endpoint != BulkOut)
        throw std::invalid_argument("the chip has bulk endpoints 0x81 and 0x02 only");
    unplugAfter_ = {endpoint, bytes};
}

bool UsbBed::UnplugDue() const {
    if (!unplugAfter_ || unplugged_) return false;
    const uint64_t moved = unplugAfter_->first == BulkIn ? bytesIn_ : bytesOut_;
    return moved >= unplugAfter_->second;
}

// Advances to now first, so transfers already done by now finish with their own status before the
// power goes. The notify, the wake of held reaps and the removal from sysfs happen after mutex_ is
// released.
void UsbBed::Unplug() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (unplugged_) return;
        const uint64_t now = NowNs();
        Advance(now);
        if (unplugged_) return; // an unplug asked for became due on the way
        PowerOffLocked(now);
    }
    changed_.notify_all();
    WakeHeld();
    RemoveFromSysfs();
}

// Caller holds mutex_. Each unfinished URB ends with -ESHUTDOWN and the length it had reached; IN
// bytes are copied here because Advance copies them only when a transfer completes.
void UsbBed::PowerOffLocked(uint64_t nowNs) {
    unplugged_ = true;
    chip_->PowerOff();
    // The host controller ends what was in flight; what had come stays in the buffer.
    for (auto& urb : urbs_) {
        if (urb->done) continue;
        const int actual = urb->endpoint == BulkIn ? static_cast<int>(urb->in.data.size())
                                                   : static_cast<int>(urb->outTaken);
        if (urb->endpoint == BulkIn && actual > 0)
            std::memcpy(urb->buffer->data, urb->in.data.data(), urb->in.data.size());
        Finish(*urb, -ESHUTDOWN, actual, nowNs);
    }
    events_.push_back("unplugged");
}

// The remove uevent goes out before the device is taken away. This runs without mutex_, either
// from Unplug or on remover_ while Advance holds the lock.
void UsbBed::RemoveFromSysfs() {
    umockdev_testbed_uevent(testbed_, sysPath_.c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, sysPath_.c_str());
}

void UsbBed::OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient*, void* self) {
    auto* bed = static_cast<UsbBed*>(self);
    {
        std::lock_guard<std::mutex> lock(bed->mutex_);
        bed->events_.push_back("open");
    }
    bed->changed_.notify_all();
}

// held_ is copied because DropHeld removes entries from it during the loop.
void UsbBed::OnVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    auto* bed = static_cast<UsbBed*>(self);
    {
        std::lock_guard<std::mutex> lock(bed->mutex_);
        // The kernel drops what a closed file had in flight; so does the claim.
        std::erase_if(bed->urbs_, [client](const auto& urb) { return urb->client == client; });
        if (bed->claimant_ == client) bed->claimant_ = nullptr;
        const auto held = bed->held_;
        for (HeldReap* h : held)
            if (h->client == client) bed->DropHeld(h);
    }
    bed->changed_.notify_all();
}

// Returning TRUE tells umockdev the request is handled; Handle completes it now or, for a held
// reap, from its timer later.
int UsbBed::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    auto* bed = static_cast<UsbBed*>(self);
    {
        std::lock_guard<std::mutex> lock(bed->mutex_);
        bed->Handle(client);
    }
    bed->changed_.notify_all();
    return TRUE;
}

// result and error pair as an ioctl answers, e.g. (0, 0) for success or (-1, ENODEV).
void UsbBed::Complete(UMockdevIoctlClient* client, long result, int error) {
    umockdev_ioctl_client_complete(client, result, error);
}

// Caller holds mutex_. After an unplug only reaps pass, so the client can still collect the URBs
// that ended with ESHUTDOWN, as the REAP_AFTER_DISCONNECT capability promises; every other request
// gets ENODEV.
void UsbBed::Handle(UMockdevIoctlClient* client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    if (unplugged_ && request != USBDEVFS_REAPURBNDELAY && request != USBDEVFS_REAPURB) {
        Complete(client, -1, ENODEV);
        return;
    }
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        const DataRef caps = Resolve(arg, 0, sizeof(uint32_t));
        if (!caps) return Complete(client, -1, EFAULT);
        const uint32_t value = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                               USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
        std::memcpy(caps->data, &value, sizeof value);
        return Complete(client, 0, 0);
    }
    case USBDEVFS_GETDRIVER:
        return Complete(client, -1, ENODATA); // no kernel driver holds the interface
    // A DISCONNECT wrapped in this request gets ENODATA, as there is no driver to detach; any
    // other wrapped request is recorded as a fault.
    case USBDEVFS_IOCTL: {
        const DataRef data = Resolve(arg, 0, sizeof(usbdevfs_ioctl));
        if (!data) return Complete(client, -1, EFAULT);
        const auto& call = *reinterpret_cast<usbdevfs_ioctl*>(data->data);
        if (call.ioctl_code == static_cast<int>(USBDEVFS_DISCONNECT))
            return Complete(client, -1, ENODATA);
        Fault("interface request " + IoctlText(static_cast<unsigned long>(call.ioctl_code)) +
              " through USBDEVFS_IOCTL");
        return Complete(client, -1, ENOTTY);
    }
    case USBDEVFS_SETCONFIGURATION:
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE: {
        const DataRef data = Resolve(arg, 0, sizeof(unsigned int));
        if (!data) return Complete(client, -1, EFAULT);
        unsigned int number = 0;
        std::memcpy(&number, data->data, sizeof number);
        if (request == USBDEVFS_SETCONFIGURATION) {
            if (number == 1) return Complete(client, 0, 0);
            Fault("configuration " + std::to_string(number) + " (the chip has only 1)");
            return Complete(client, -1, EINVAL);
        }
        if (number != 0) {
            Fault(IoctlText(request) + " of interface " + std::to_string(number) +
                  " (the chip has only 0)");
            return Complete(client, -1, EINVAL);
        }
        // One open file at a time may hold interface 0: claiming again from the same file
        // succeeds, and releasing from a file that does not hold it gets EINVAL.
        if (request == USBDEVFS_CLAIMINTERFACE) {
            // Another open file holding it: as when another program has the device.
            if (claimant_ != nullptr && claimant_ != client) return Complete(client, -1, EBUSY);
            claimant_ = client;
            events_.push_back("claim");
        } else {
            if (claimant_ != client) return Complete(client, -1, EINVAL);
            claimant_ = nullptr;
            events_.push_back("release");
        }
        return Complete(client, 0, 0);
    }
    case USBDEVFS_SUBMITURB:
        return Submit(client, arg);
    case USBDEVFS_REAPURB:
        return Reap(client, arg, true);
    case USBDEVFS_REAPURBNDELAY:
        return Reap(client, arg, false);
    case USBDEVFS_DISCARDURB:
        return Discard(client, arg);
    case USBDEVFS_CONTROL:
        return SyncControl(client, arg);
    case USBDEVFS_CLEAR_HALT:
        return ClearHalt(client, arg);
    default:
        Fault("the bed does not take " + IoctlText(request));
        return Complete(client, -1, ENOTTY);
    }
}

// Only the two bulk endpoints are accepted; the halt is cleared and the event logged whether or
// not the endpoint had stalled.
void UsbBed::ClearHalt(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    const DataRef data = Resolve(arg, 0, sizeof(unsigned int));
    if (!data) return Complete(client, -1, EFAULT);
    unsigned int endpoint = 0;
    std::memcpy(&endpoint, data->data, sizeof endpoint);
    char text[40];
    std::snprintf(text, sizeof text, "clear halt 0x%02X", endpoint);
    if (endpoint != BulkIn && endpoint != BulkOut) {
        Fault(std::string(text) + " (the chip has no such endpoint)");
        return Complete(client, -1, EINVAL);
    }
    // The kernel sends the request whether or not the endpoint is halted.
    halted_.erase(static_cast<uint8_t>(endpoint));
    events_.push_back(text);
    return Complete(client, 0, 0);
}

// Answers USBDEVFS_CONTROL at once. The data stage is resolved through the pointer field inside
// usbdevfs_ctrltransfer, wLength bytes long. An IN request returns the length of the chip's answer
// (wLength 64 with an 18-byte answer gives 18); an OUT request returns wLength. No answer from the
// chip is a stall, reported as EPIPE.
void UsbBed::SyncControl(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    const DataRef data = Resolve(arg, 0, sizeof(usbdevfs_ctrltransfer));
    if (!data) return Complete(client, -1, EFAULT);
    const auto& c = *reinterpret_cast<usbdevfs_ctrltransfer*>(data->data);
    const ControlSetup setup{c.bRequestType, c.bRequest, c.wValue, c.wIndex, c.wLength};
    const DataRef stage =
        c.wLength > 0 ? Resolve(data.get(), offsetof(usbdevfs_ctrltransfer, data), c.wLength)
                      : nullptr;
    if (c.wLength > 0 && !stage) return Complete(client, -1, EFAULT);
    const bool in = (setup.requestType & 0x80) != 0;
    std::span<const uint8_t> out;
    if (!in && stage) out = {stage->data, static_cast<size_t>(stage->data_len)};
    // Injected errors are stored negative, and Complete wants a positive errno.
    if (const int error = ControlError(setup)) return Complete(client, -1, -error);
    const auto answer = chip_->Control(setup, out, NowNs());
    if (!answer) return Complete(client, -1, EPIPE);
    if (in && !answer->empty()) std::memcpy(stage->data, answer->data(), answer->size());
    return Complete(client, in ? static_cast<long>(answer->size()) : setup.length, 0);
}

// Resolves the urb and then its buffer through the buffer pointer field. Advance runs before the
// new URB joins, so the chip is caught up to now, and again after, so the new transfer starts
// moving at once. An early return frees the partly built Urb together with its references.
void UsbBed::Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    DataRef urbData = Resolve(arg, 0, sizeof(usbdevfs_urb));
    if (!urbData) return Complete(client, -1, EFAULT);
    auto urb = std::make_unique<Urb>();
    urb->clientAddress = urbData->client_addr;
    urb->urb = urbData.release();
    usbdevfs_urb& fields = urb->Fields();
    urb->type = fields.type;
    urb->endpoint = fields.endpoint;
    if (fields.buffer_length < 0) return Complete(client, -1, EINVAL);
    DataRef buffer = Resolve(urb->urb, offsetof(usbdevfs_urb, buffer),
                             static_cast<size_t>(fields.buffer_length));
    if (!buffer) return Complete(client, -1, EFAULT);
    urb->buffer = buffer.release();
    urb->client = static_cast<UMockdevIoctlClient*>(g_object_ref(client));
    const uint64_t now = NowNs();
    Advance(now);

    // A control URB is answered in full here; its buffer holds the 8-byte setup packet,
    // little-endian, with the data stage after it. For example, 80 06 00 01 00 00 12 00 gives
    // requestType 0x80, request 6, value 0x0100, index 0 and length 18, which needs a buffer of at
    // least 26 bytes.
    if (urb->type == USBDEVFS_URB_TYPE_CONTROL && urb->endpoint == 0) {
        if (fields.buffer_length < 8) return Complete(client, -1, EINVAL);
        const uint8_t* b = urb->buffer->data;
        const ControlSetup setup{b[0], b[1], static_cast<uint16_t>(b[2] | b[3] << 8),
                                 static_cast<uint16_t>(b[4] | b[5] << 8),
                                 static_cast<uint16_t>(b[6] | b[7] << 8)};
        if (8u + setup.length > static_cast<size_t>(fields.buffer_length))
            return Complete(client, -1, EINVAL);
        const bool in = (setup.requestType & 0x80) != 0;
        std::span<const uint8_t> out;
        if (!in) out = {b + 8, setup.length};
        // Still queued for a reap, with the error as its status, as a failed control transfer
        // would be.
        if (const int error = ControlError(setup)) {
            Finish(*urb, error, 0, now);
            urbs_.push_back(std::move(urb));
            Advance(now);
            return Complete(client, 0, 0);
        }
        const auto answer = chip_->Control(setup, out, now);
        if (!answer) {
            Finish(*urb, -EPIPE, 0, now);
        } else {
            if (in) std::memcpy(urb->buffer->data + 8, answer->data(), answer->size());
            // actual_length counts the data stage only, never the 8 setup bytes.
            Finish(*urb, 0, in ? static_cast<int>(answer->size()) : setup.length, now);
        }
    } else if (urb->type == USBDEVFS_URB_TYPE_BULK && urb->endpoint == BulkIn) {
        // The whole buffer is offered to the chip; transfers_ records each bulk submission's
        // direction and size.
        urb->in.capacity = static_cast<size_t>(fields.buffer_length);
        urb->in.submitNs = now;
        transfers_.push_back({true, urb->in.capacity});
    } else if (urb->type == USBDEVFS_URB_TYPE_BULK && urb->endpoint == BulkOut) {
        // Filled by Advance below.
        transfers_.push_back({false, static_cast<size_t>(fields.buffer_length)});
    } else {
        char text[80];
        std::snprintf(text, sizeof text, "a transfer of type %u on endpoint 0x%02X", urb->type,
                      urb->endpoint);
        Fault(text);
        // Any other type or endpoint is refused at submission and never reaches urbs_.
        return Complete(client, -1, ENOENT);
    }
    urbs_.push_back(std::move(urb));
    Advance(now);
    return Complete(client, 0, 0);
}

// doneNs decides the order in which TryReap hands finished URBs back.
void UsbBed::Finish(Urb& urb, int status, int actual, uint64_t atNs) {
    usbdevfs_urb& fields = urb.Fields();
    fields.status = status;
    fields.actual_length = actual;
    urb.done = true;
    urb.doneNs = atNs;
}

// Caller holds mutex_. Walks the unfinished URBs in submission order and returns the earliest time
// the chip wants to be asked again, or UINT64_MAX if nothing waits on a time. An IN transfer that
// completes delivers its status bytes in actual_length, while bytesIn_ grows only by the data. An
// error injected at the end still lets those bytes count.
uint64_t UsbBed::Advance(uint64_t nowNs) {
    uint64_t lookAgain = UINT64_MAX;
    bool inFlight = false;
    for (auto& urb : urbs_) {
        if (urb->done) continue;
        if (urb->endpoint == BulkIn) {
            // A transfer that has brought nothing yet may fail; the chip keeps its bytes.
            if (urb->in.data.empty()) {
                if (const int error = TransferError(BulkIn); error != 0) {
                    Finish(*urb, error, 0, nowNs);
                    continue;
                }
            }
            inFlight = true;
            const auto next = chip_->CollectIn(urb->in, nowNs);
            if (!next) {
                const auto& data = urb->in.data;
                if (!data.empty()) std::memcpy(urb->buffer->data, data.data(), data.size());
                const uint64_t carried = DataBytes(data.size());
                int status = urb->in.overflow ? -EOVERFLOW : 0;
                if (carried > 0 && status == 0) status = TransferError(BulkIn, true);
                bytesIn_ += carried;
                Finish(*urb, status, static_cast<int>(data.size()), urb->in.doneNs);
            } else {
                lookAgain = std::min(lookAgain, *next);
            }
        } else if (urb->endpoint == BulkOut) {
            if (urb->outTaken == 0) {
                if (const int error = TransferError(BulkOut); error != 0) {
                    Finish(*urb, error, 0, nowNs);
                    continue;
                }
            }
            const auto length = static_cast<size_t>(urb->Fields().buffer_length);
            const size_t taken = chip_->TakeFromHost(
                {urb->buffer->data + urb->outTaken, length - urb->outTaken}, nowNs);
            urb->outTaken += taken;
            bytesOut_ += taken;
            if (UnplugDue()) {
                // The bytes reached the chip; nothing more does, and no answer comes back.
                if (urb->outTaken == length) Finish(*urb, 0, static_cast<int>(length), nowNs);
                // The scheduled unplug acts now, so URBs later in the list get nothing more and
                // are ended by PowerOffLocked.
                break;
            }
            if (urb->outTaken == length) {
                Finish(*urb, 0, static_cast<int>(length), nowNs);
            } else if (const auto next = chip_->NextLineEventNs()) {
                // A past event time is raised to now, so the held reap's timer is never set before
                // the present.
                lookAgain = std::min(lookAgain, std::max(*next, nowNs));
            }
        }
    }
    if (!unplugged_ && UnplugDue()) {
        PowerOffLocked(nowNs);
        // Removal runs on its own thread because mutex_ is held here; remover_ starts at most once
        // and the destructor joins it.
        if (!remover_.joinable()) remover_ = std::thread([this] { RemoveFromSysfs(); });
        return UINT64_MAX;
    }
    // With a read in flight the chip has already been brought up to now packet by packet.
    if (!inFlight) chip_->CatchUp(nowNs);
    return lookAgain;
}

// The caller counts itself before waking, so the held reaps' timers find OthersAsking true when
// they run.
void UsbBed::AskingBegins() {
    ++g_inIoctl;
    std::lock_guard<std::mutex> lock(g_bedsMutex);
    for (UsbBed* bed : g_beds) bed->WakeHeld();
}

void UsbBed::AskingEnds() {
    --g_inIoctl;
}

// A ready time of 0 makes each held source dispatch on the next pass of its main context.
void UsbBed::WakeHeld() {
    std::lock_guard<std::mutex> lock(heldMutex_);
    for (HeldReap* held : held_) g_source_set_ready_time(held->source, 0);
}

// g_inIoctl includes the threads whose reaps are held, plus asking for a reap being decided that
// is not in held_ yet. With one held reap and asking 1, a count of 2 means no one else, while 3
// means another thread is waiting.
bool UsbBed::OthersAsking(int asking) const {
    // Each held reap is a caller inside its ioctl.
    return g_inIoctl.load() > static_cast<int>(held_.size()) + asking;
}

// Returns true once the request has been answered. The client's finished URB with the smallest
// doneNs goes first, ties going to the earlier submission. The client's result is set to point at
// that URB's block, and erasing the Urb drops the bed's references. With nothing finished, an
// unplugged bed answers ENODEV. If the client has no URBs, or none waits on a time, the answer is
// EAGAIN, since waiting would never end.
bool UsbBed::TryReap(UMockdevIoctlClient* client, UMockdevIoctlData* arg, uint64_t& lookAgain) {
    const uint64_t now = NowNs();
    lookAgain = unplugged_ ? UINT64_MAX : Advance(now);
    // The earliest transfer of this client that is done.
    auto it = urbs_.end();
    bool mine = false;
    for (auto i = urbs_.begin(); i != urbs_.end(); ++i) {
        if ((*i)->client != client) continue;
        mine = true;
        if ((*i)->done && (it == urbs_.end() || (*i)->doneNs < (*it)->doneNs)) it = i;
    }
    if (it != urbs_.end()) {
        const DataRef out = Resolve(arg, 0, sizeof(void*));
        if (!out) {
            Complete(client, -1, EFAULT);
            return true;
        }
        umockdev_ioctl_data_set_ptr(out.get(), 0, (*it)->urb);
        Complete(client, 0, 0);
        urbs_.erase(it);
        return true;
    }
    if (unplugged_) {
        Complete(client, -1, ENODEV);
        return true;
    }
    if (!mine || lookAgain == UINT64_MAX) {
        Complete(client, -1, EAGAIN);
        return true;
    }
    return false;
}

// A blocking reap waits only for the chip's next time; one that must not block is also capped at
// LongestReapHoldNs from sinceNs. The reap joins held_ before Rearm, so OthersAsking counts it,
// and its source is attached to the thread's default context, the handler's own.
void UsbBed::Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg, bool blocking) {
    uint64_t lookAgain = 0;
    if (TryReap(client, arg, lookAgain)) return;
    // Something is in flight: the answer waits until a transfer is done, as the poll on a real
    // device node would (on the bed libusb's poll always wakes at once). A reap that must not
    // block is let go when another thread wants to ask, and after a while, so that libusb
    // still gets to its own time-outs.
    if (!blocking && OthersAsking(1)) return Complete(client, -1, EAGAIN);
    auto* held = new HeldReap{this, static_cast<UMockdevIoctlClient*>(g_object_ref(client)),
                              blocking, NowNs(), nullptr};
    held->source = g_source_new(&HeldFuncs, sizeof(GSource));
    g_source_set_callback(held->source, &UsbBed::OnReapTimer, held, nullptr);
    {
        std::lock_guard<std::mutex> lock(heldMutex_);
        held_.push_back(held);
    }
    Rearm(*held, lookAgain);
    g_source_attach(held->source, g_main_context_get_thread_default());
}

// Rounds up to whole microseconds: with untilNs 2,500,300 and now 1,000,000, the wait is 1501 µs;
// a time already past gives 0, which fires at once.
void UsbBed::Rearm(HeldReap& held, uint64_t lookAgainNs) {
    uint64_t untilNs = lookAgainNs;
    if (!held.blocking) untilNs = std::min(untilNs, held.sinceNs + LongestReapHoldNs);
    const uint64_t now = NowNs();
    const auto waitUs = static_cast<gint64>(untilNs > now ? (untilNs - now + 999) / 1000 : 0);
    g_source_set_ready_time(held.source, g_get_monotonic_time() + waitUs);
    // A caller that came meanwhile may have woken the reap before the time above replaced it:
    // it counted itself first.
    if (!held.blocking && OthersAsking(0)) g_source_set_ready_time(held.source, 0);
}

// Destroying the source stops any further dispatch before the reap's memory is freed; callers hold
// mutex_.
void UsbBed::DropHeld(HeldReap* held) {
    {
        std::lock_guard<std::mutex> lock(heldMutex_);
        std::erase(held_, held);
    }
    g_source_destroy(held->source);
    g_source_unref(held->source);
    g_object_unref(held->client);
    delete held;
}

// Runs on the handler's thread with mutex_ held. The source may have been destroyed by DropHeld on
// another thread between dispatch and the lock. A reap still unanswered is either let go with
// EAGAIN or timed again.
int UsbBed::OnReapTimer(void* data) {
    auto* held = static_cast<HeldReap*>(data);
    UsbBed* bed = held->bed;
    {
        std::lock_guard<std::mutex> lock(bed->mutex_);
        if (g_source_is_destroyed(g_main_current_source())) return G_SOURCE_REMOVE;
        uint64_t lookAgain = 0;
        bool answered =
            bed->TryReap(held->client, umockdev_ioctl_client_get_arg(held->client), lookAgain);
        if (!answered && !held->blocking &&
            (bed->OthersAsking(0) || bed->NowNs() - held->sinceNs >= LongestReapHoldNs)) {
            bed->Complete(held->client, -1, EAGAIN);
            answered = true;
        }
        if (!answered) {
            bed->Rearm(*held, lookAgain);
            return G_SOURCE_CONTINUE;
        }
        // DropHeld has already destroyed the source; returning REMOVE agrees with that.
        bed->DropHeld(held);
    }
    bed->changed_.notify_all();
    return G_SOURCE_REMOVE;
}

// The ioctl's argument is the urb's address itself, not something it points to, so up to
// sizeof(unsigned long) bytes are read from the argument block and matched against clientAddress.
// A cancelled URB keeps its partial length and stays in urbs_ for a reap with -ENOENT; a finished
// or unknown URB gets EINVAL.
void UsbBed::Discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    unsigned long address = 0;
    std::memcpy(&address, arg->data, std::min<size_t>(sizeof address, arg->data_len));
    for (auto& urb : urbs_) {
        if (urb->client != client || urb->clientAddress != address) continue;
        if (urb->done) return Complete(client, -1, EINVAL); // too late to cancel
        const int actual = urb->endpoint == BulkIn ? static_cast<int>(urb->in.data.size())
                                                   : static_cast<int>(urb->outTaken);
        if (urb->endpoint == BulkIn && actual > 0)
            std::memcpy(urb->buffer->data, urb->in.data.data(), urb->in.data.size());
        Finish(*urb, -ENOENT, actual, NowNs());
        return Complete(client, 0, 0);
    }
    return Complete(client, -1, EINVAL);
}

} // namespace usbemu

// The test program's ioctl, ahead of the preload library's: a thread that is about to ask
// something of a device node lets go the reaps the beds hold (see above).
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    usbemu::UsbBed::AskingBegins();
    const int result = usbemu::NextIoctl()(fd, request, arg);
    // Saved across AskingEnds so the caller sees the forwarded call's errno.
    const int error = errno;
    usbemu::UsbBed::AskingEnds();
    errno = error;
    return result;
}
