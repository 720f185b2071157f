#pragma once

#include "PortAccess.h"
#include "model/Result.h"

#include <optional>
#include <windows.h>

namespace qn520 {

// The tool's own claim on a COM port, which every program of the tool (the window, qn520-cli)
// takes before it opens the port and holds until it closes it. Some drivers let a second
// program open a port that one holds (Wine's does), and both then read each other's bytes: the
// claim tells the second one at once who holds the port instead.
//
// The claim is a small named shared memory section, "Local\qn520-COM5" in the user's session
// and "Global\qn520-COM5" as well where the user may make one (an administrator), so that a
// program in another session sees it too. Its existence is the claim; it holds the holder's
// program name and process number. The system removes it when its holder closes it or ends,
// also when it is killed. (A section rather than a mutex: a mutex belongs to the thread that
// took it, while a port may be opened on one thread and closed on another.)
class PortClaim {
public:
    PortClaim() = default;
    ~PortClaim() { Release(); }
    PortClaim(PortClaim&& other) noexcept;
    PortClaim& operator=(PortClaim&& other) noexcept;
    PortClaim(const PortClaim&) = delete;
    PortClaim& operator=(const PortClaim&) = delete;

    // Claims COM n for this program. When another program of the tool holds it, the claim is
    // not taken and the holder is returned (pid 0 and no name where it cannot be read).
    static std::optional<DeviceHolder> Take(int comNumber, PortClaim& claim);
    // Who holds COM n now, without claiming it.
    static std::optional<DeviceHolder> Holder(int comNumber);

    bool held() const { return local_ != nullptr; }
    void Release();

private:
    HANDLE local_ = nullptr;
    HANDLE global_ = nullptr;
};

} // namespace qn520
