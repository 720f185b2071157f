#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace qn520 {

// Why an operation failed: the text the user sees, and the system's error number when a
// system call was the cause (0 otherwise).
struct Failure {
    QString message;
    int code = 0;
};

// The one shape of every operation that can fail: its value, or the Failure that says why
// there is none. Result<> (Result<void>) carries no value.
//
//   Result<QByteArray> bytes = ReadWholeFile(path);
//   if (!bytes)
//       return Failure{"Cannot read " + path + ": " + bytes.message(), bytes.code()};
//   use(*bytes);
template <typename T = void> class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only when ok().
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // The failure; only when !ok().
    const Failure& failure() const { return std::get<1>(state_); }
    // The failure's text and error number; empty and 0 on success.
    QString message() const { return ok() ? QString() : failure().message; }
    int code() const { return ok() ? 0 : failure().code; }

private:
    std::variant<T, Failure> state_;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default; // success
    Result(Failure failure) : failure_(std::move(failure)), ok_(false) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }

    const Failure& failure() const { return failure_; }
    QString message() const { return failure_.message; }
    int code() const { return failure_.code; }

private:
    Failure failure_;
    bool ok_ = true;
};

} // namespace qn520
