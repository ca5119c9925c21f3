// How a library call reports: it answers a value or the error that stopped
// it (an Expected), and says each warning as it meets it to one sink, with
// the file and line it is about. The library never prints and never adds
// the command's prefix; the command says what it is given.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace boardkit {

// "FILE:LINE: message", the shape of a message about one line of an input.
inline std::string at_line(const std::string& file, long line, const std::string& message) {
    return file + ":" + std::to_string(line) + ": " + message;
}

// Something to be said of an input: the file it is about ("" for none),
// the line (0 for the file as a whole) and the text.
struct Diagnostic {
    std::string path;
    long line = 0;
    std::string text;

    // "PATH:LINE: text", "PATH: text", or the text alone without a path.
    std::string message() const {
        if (path.empty()) return text;
        return line == 0 ? path + ": " + text : at_line(path, line, text);
    }
};

// Where a call's warnings go, one at a time, in the order they are met.
using WarningSink = std::function<void(const Diagnostic&)>;

// The error of an Expected, so that a value and an error never mix up.
struct Unexpected {
    Diagnostic error;
};
inline Unexpected unexpected(std::string path, long line, std::string text) {
    return {Diagnostic{std::move(path), line, std::move(text)}};
}
inline Unexpected unexpected(std::string path, std::string text) { return unexpected(std::move(path), 0, std::move(text)); }

// A call's answer: its value, or the error that stopped it.
template <class T>
class [[nodiscard]] Expected {
public:
    Expected(T value) : value_(std::move(value)) {}
    Expected(Unexpected e) : error_(std::move(e.error)) {}

    explicit operator bool() const { return value_.has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    const Diagnostic& error() const { return error_; }

private:
    std::optional<T> value_;
    Diagnostic error_;
};

template <>
class [[nodiscard]] Expected<void> {
public:
    Expected() = default;
    Expected(Unexpected e) : failed_(true), error_(std::move(e.error)) {}

    explicit operator bool() const { return !failed_; }
    const Diagnostic& error() const { return error_; }

private:
    bool failed_ = false;
    Diagnostic error_;
};

}  // namespace boardkit
