#include "WindowsSerialPort.h"

#include "PortAccess.h"
#include "WindowsComPorts.h"
#include "WindowsLineSettings.h"

#include <algorithm>
#include <chrono>

namespace qn520 {

namespace {

using Clock = std::chrono::steady_clock;

// The driver's queues the port asks for: a record and its answer fit many times over.
constexpr DWORD kInputQueue = 1024, kOutputQueue = 512;

// The longest close() lets queued output drain: the end-of-table record (57 bytes) takes about
// 240 ms at 2400 baud.
constexpr qint64 kMaxDrainMs = 1000;

qint64 MsUntil(Clock::time_point until) {
    const auto left = until - Clock::now();
    // Rounded up, so that a wait never ends before its deadline.
    return std::chrono::ceil<std::chrono::milliseconds>(left).count();
}

// A read slice: returns at once with what is queued; when nothing is, waits up to ms for the
// first byte and returns with it. 0 ms: returns at once.
COMMTIMEOUTS ReadSlice(qint64 ms) {
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = ms > 0 ? MAXDWORD : 0;
    t.ReadTotalTimeoutConstant = DWORD(std::max<qint64>(ms, 0));
    return t;
}

// A write slice: the driver takes what it can within ms.
COMMTIMEOUTS WriteSlice(qint64 ms) {
    COMMTIMEOUTS t = ReadSlice(0);
    t.WriteTotalTimeoutConstant = DWORD(std::max<qint64>(ms, 1));
    return t;
}

bool SameTimeouts(const COMMTIMEOUTS& a, const COMMTIMEOUTS& b) {
    return a.ReadIntervalTimeout == b.ReadIntervalTimeout &&
           a.ReadTotalTimeoutMultiplier == b.ReadTotalTimeoutMultiplier &&
           a.ReadTotalTimeoutConstant == b.ReadTotalTimeoutConstant &&
           a.WriteTotalTimeoutMultiplier == b.WriteTotalTimeoutMultiplier &&
           a.WriteTotalTimeoutConstant == b.WriteTotalTimeoutConstant;
}

constexpr DWORD kPurgeBoth = PURGE_RXCLEAR | PURGE_TXCLEAR;

} // namespace

Result<std::unique_ptr<WindowsSerialPort>> WindowsSerialPort::Open(const QString& device,
                                                                   ReadTimeouts timeouts) {
    const std::optional<int> number = ComPortNumber(device);
    const QString path = number ? ComPortPath(*number) : device;
    // Another program of the tool on the port is told at once, before the port is touched.
    PortClaim claim;
    if (const std::optional<DeviceHolder> holder =
            number ? PortClaim::Take(*number, claim) : std::nullopt)
        return Failure{
            QStringLiteral("Cannot open serial port: ") +
                BusyHint(QStringLiteral("COM%1").arg(*number),
                         holder->pid ? QList<DeviceHolder>{*holder} : QList<DeviceHolder>{}),
            ERROR_ACCESS_DENIED};
    // No sharing: a second opener, this program or another, gets ERROR_ACCESS_DENIED.
    const HANDLE handle =
        ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                      0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const int error = int(::GetLastError());
        return Failure{OpenFailureMessage(error, device), error};
    }
    auto fail = [&](int error, const QString& message) {
        ::CloseHandle(handle);
        return Failure{message, error};
    };
    // A request: a driver may keep queues of its own size.
    ::SetupComm(handle, kInputQueue, kOutputQueue);
    DCB saved{};
    saved.DCBlength = sizeof(DCB);
    COMMTIMEOUTS savedTimeouts{};
    if (!::GetCommState(handle, &saved) || !::GetCommTimeouts(handle, &savedTimeouts)) {
        const int error = int(::GetLastError());
        return fail(error, SetupFailureMessage(error, device));
    }
    auto setupFailed = [&](int error) {
        ::SetCommState(handle, &saved);
        ::SetCommTimeouts(handle, &savedTimeouts);
        return fail(error, SetupFailureMessage(error, device));
    };
    DCB settings = saved;
    MakeControllerLine(settings);
    if (!::SetCommState(handle, &settings))
        return setupFailed(int(::GetLastError()));
    DCB taken{};
    taken.DCBlength = sizeof(DCB);
    if (!::GetCommState(handle, &taken))
        return setupFailed(int(::GetLastError()));
    if (!IsControllerLine(taken))
        return setupFailed(ERROR_INVALID_PARAMETER);
    COMMTIMEOUTS first = ReadSlice(0);
    if (!::SetCommTimeouts(handle, &first))
        return setupFailed(int(::GetLastError()));
    DWORD errors = 0;
    ::ClearCommError(handle, &errors, nullptr);
    if (!::PurgeComm(handle, kPurgeBoth))
        return setupFailed(int(::GetLastError()));
    auto port = std::unique_ptr<WindowsSerialPort>(
        new WindowsSerialPort(handle, device, timeouts, saved, savedTimeouts, std::move(claim)));
    port->current_ = first;
    return port;
}

Result<std::unique_ptr<SerialPort>> OpenSerialDevice(const QString& device, ReadTimeouts timeouts) {
    auto opened = WindowsSerialPort::Open(device, timeouts);
    if (!opened)
        return opened.failure();
    return std::unique_ptr<SerialPort>(std::move(opened).value());
}

WindowsSerialPort::WindowsSerialPort(HANDLE handle, QString device, ReadTimeouts timeouts,
                                     DCB saved, COMMTIMEOUTS savedTimeouts, PortClaim claim)
    : handle_(handle), device_(std::move(device)), timeouts_(timeouts), saved_(saved),
      savedTimeouts_(savedTimeouts), claim_(std::move(claim)) {}

WindowsSerialPort::~WindowsSerialPort() {
    close();
}

bool WindowsSerialPort::SetSlice(COMMTIMEOUTS slice) {
    if (SameTimeouts(slice, current_))
        return true;
    if (!::SetCommTimeouts(handle_, &slice))
        return false;
    current_ = slice;
    return true;
}

DWORD WindowsSerialPort::ClearErrors() {
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(handle_, &errors, &status))
        return 0;
    return status.cbOutQue;
}

void WindowsSerialPort::close() {
    if (handle_ == INVALID_HANDLE_VALUE)
        return;
    // Let the last bytes (the end-of-table record) go out, but only as long as the line needs
    // for them: with a stuck line the queue never empties. At 2400 baud a byte takes about
    // 4.2 ms.
    if (const DWORD pending = ClearErrors(); pending > 0) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(
                                                 std::min(200 + qint64(pending) * 5, kMaxDrainMs));
        while (!stopRequested() && ClearErrors() > 0 && Clock::now() < deadline)
            ::Sleep(5);
        // The transfer has decided its outcome: what the line did not take is dropped.
        ::PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR);
    }
    // The port may be another program's too (a scan opens every port): it gets its settings
    // back.
    ::SetCommState(handle_, &saved_);
    ::SetCommTimeouts(handle_, &savedTimeouts_);
    ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    claim_.Release();
}

bool WindowsSerialPort::purge() {
    if (handle_ == INVALID_HANDLE_VALUE)
        return false;
    ClearErrors();
    return ::PurgeComm(handle_, kPurgeBoth) != 0;
}

qsizetype WindowsSerialPort::write(QByteArrayView bytes) {
    if (handle_ == INVALID_HANDLE_VALUE)
        return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeouts_.totalMs);
    qsizetype done = 0;
    while (done < bytes.size() && !stopRequested()) {
        const qint64 leftMs = MsUntil(deadline);
        if (!SetSlice(WriteSlice(std::min<qint64>(leftMs, kStopLatencyMs))))
            break;
        DWORD written = 0;
        const BOOL ok = ::WriteFile(handle_, bytes.data() + done, DWORD(bytes.size() - done),
                                    &written, nullptr);
        done += qsizetype(written);
        if (!ok) {
            ClearErrors();
            break;
        }
        // Nothing taken within the slice: the line is held up.
        if (written == 0 && leftMs <= 0)
            break;
    }
    return done > 0 ? done : -1;
}

qint64 WindowsSerialPort::ReadSome(char* into, qsizetype count, qint64 waitMs) {
    for (;;) {
        if (!SetSlice(ReadSlice(waitMs)))
            return -1;
        DWORD n = 0;
        if (::ReadFile(handle_, into, DWORD(count), &n, nullptr))
            return qint64(n);
        const DWORD error = ::GetLastError();
        DWORD errors = 0;
        // A line error stops the driver until it is cleared; anything else is the end.
        if (!::ClearCommError(handle_, &errors, nullptr) || errors == 0 ||
            error != ERROR_OPERATION_ABORTED)
            return -1;
    }
}

ReadResult WindowsSerialPort::read(qsizetype count) {
    ReadResult result;
    if (handle_ == INVALID_HANDLE_VALUE) {
        result.failed = true;
        return result;
    }
    result.data.resize(count);
    qsizetype got = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeouts_.totalMs);
    Clock::time_point lastByte;
    while (got < count && !stopRequested()) {
        auto until = deadline;
        if (got > 0)
            until = std::min(until, lastByte + std::chrono::milliseconds(timeouts_.interByteMs));
        const qint64 leftMs = MsUntil(until);
        // Waits for one byte, so that the wait ends as it arrives (a driver may hold a longer
        // read until its time is up), then takes at once whatever else is queued. Once the
        // time is up, one look without waiting: bytes that arrived while this thread was not
        // running are taken rather than declared missing.
        const qint64 waited =
            ReadSome(result.data.data() + got, 1, std::clamp<qint64>(leftMs, 0, kStopLatencyMs));
        if (waited < 0) {
            result.failed = true;
            break;
        }
        if (waited == 0) {
            if (leftMs <= 0)
                break;
            continue;
        }
        got += waited;
        const qint64 queued = got < count ? ReadSome(result.data.data() + got, count - got, 0) : 0;
        if (queued < 0) {
            result.failed = true;
            break;
        }
        got += queued;
        lastByte = Clock::now();
    }
    result.stopped = stopRequested();
    result.data.truncate(got);
    return result;
}

} // namespace qn520
