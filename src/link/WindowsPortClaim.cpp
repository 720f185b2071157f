#include "WindowsPortClaim.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <chrono>
#include <thread>
#include <utility>

namespace qn520 {

namespace {

// What a claim's section holds. ready is set last, once the rest is written.
struct ClaimRecord {
    volatile LONG ready;
    DWORD pid;
    wchar_t program[120];
};

std::wstring SectionName(const wchar_t* space, int comNumber) {
    return (QString::fromWCharArray(space) + QStringLiteral("\\qn520-COM%1").arg(comNumber))
        .toStdWString();
}

// The holder a section names; a holder without name and number while the holder has not
// written it yet (it does so right after making the section) or it cannot be read.
DeviceHolder HolderIn(HANDLE section) {
    DeviceHolder holder;
    const auto* record = static_cast<const ClaimRecord*>(
        MapViewOfFile(section, FILE_MAP_READ, 0, 0, sizeof(ClaimRecord)));
    if (!record)
        return holder;
    for (int wait = 0; !record->ready && wait < 20; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (record->ready) {
        holder.pid = record->pid;
        holder.name = QString::fromWCharArray(
            record->program, qsizetype(wcsnlen(record->program, std::size(record->program))));
    }
    UnmapViewOfFile(record);
    return holder;
}

// Writes this program into a section it made.
void WriteHolder(HANDLE section) {
    auto* record = static_cast<ClaimRecord*>(
        MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, sizeof(ClaimRecord)));
    if (!record)
        return;
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring name =
        QFileInfo(QDir::fromNativeSeparators(QString::fromWCharArray(path, length)))
            .fileName()
            .left(qsizetype(std::size(record->program)) - 1)
            .toStdWString();
    record->pid = GetCurrentProcessId();
    wcsncpy(record->program, name.c_str(), std::size(record->program) - 1);
    InterlockedExchange(&record->ready, 1);
    UnmapViewOfFile(record);
}

// Makes the named section: the handle, and whether it was there already (then the handle is
// another's section). Nothing when the name may not be made here.
std::pair<HANDLE, bool> MakeSection(const std::wstring& name) {
    const HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                              sizeof(ClaimRecord), name.c_str());
    return {section, section && GetLastError() == ERROR_ALREADY_EXISTS};
}

// Another's section of this name, where one is there; a section that is there but may not
// be opened names no holder.
std::optional<DeviceHolder> OthersSection(const std::wstring& name) {
    const HANDLE section = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    if (!section)
        return GetLastError() == ERROR_ACCESS_DENIED ? std::optional(DeviceHolder{}) : std::nullopt;
    const DeviceHolder holder = HolderIn(section);
    CloseHandle(section);
    return holder;
}

} // namespace

PortClaim::PortClaim(PortClaim&& other) noexcept
    : local_(std::exchange(other.local_, nullptr)), global_(std::exchange(other.global_, nullptr)) {
}

PortClaim& PortClaim::operator=(PortClaim&& other) noexcept {
    if (this != &other) {
        Release();
        local_ = std::exchange(other.local_, nullptr);
        global_ = std::exchange(other.global_, nullptr);
    }
    return *this;
}

void PortClaim::Release() {
    for (HANDLE* h : {&local_, &global_})
        if (*h) {
            CloseHandle(*h);
            *h = nullptr;
        }
}

std::optional<DeviceHolder> PortClaim::Take(int comNumber, PortClaim& claim) {
    claim.Release();
    PortClaim taken;
    const std::wstring global = SectionName(L"Global", comNumber);
    if (auto [section, existed] = MakeSection(global); section && existed) {
        const DeviceHolder holder = HolderIn(section);
        CloseHandle(section);
        return holder;
    } else if (section) {
        taken.global_ = section;
    } else if (std::optional<DeviceHolder> other = OthersSection(global)) {
        // Made by an administrator's program in any session.
        return other;
    }
    auto [section, existed] = MakeSection(SectionName(L"Local", comNumber));
    if (!section)
        return std::nullopt; // no claim can be made: the port's own refusal has the last word
    if (existed) {
        const DeviceHolder holder = HolderIn(section);
        CloseHandle(section);
        return holder;
    }
    taken.local_ = section;
    WriteHolder(taken.local_);
    if (taken.global_)
        WriteHolder(taken.global_);
    claim = std::move(taken);
    return std::nullopt;
}

std::optional<DeviceHolder> PortClaim::Holder(int comNumber) {
    if (std::optional<DeviceHolder> holder = OthersSection(SectionName(L"Local", comNumber)))
        return holder;
    return OthersSection(SectionName(L"Global", comNumber));
}

} // namespace qn520
