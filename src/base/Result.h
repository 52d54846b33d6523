#pragma once
#include <QString>

#include <optional>
#include <utility>

namespace talvex {

// The reason an operation failed, on its way into an Expected.
template <class E>
struct Unexpected {
    E error;
};
template <class E>
Unexpected<E> unexpected(E error)
{
    return Unexpected<E>{std::move(error)};
}
// The common case: the reason as a text to show.
inline Unexpected<QString> failure(QString why)
{
    return Unexpected<QString>{std::move(why)};
}

// The outcome of anything that can fail: a value, or the reason it failed.
// Shaped like std::expected<T, E> (C++23), so that a window can never
// take a failed read for an absent value or report success after a failure.
// A read that may also find nothing returns Expected<std::optional<T>>.
template <class T, class E = QString>
class [[nodiscard]] Expected {
public:
    Expected(T value) : m_value(std::move(value)) {}
    Expected(Unexpected<E> f) : m_error(std::move(f.error)) {}

    bool has_value() const { return m_value.has_value(); }
    explicit operator bool() const { return has_value(); }

    T& value() & { return *m_value; }
    const T& value() const& { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    T& operator*() & { return *m_value; }
    const T& operator*() const& { return *m_value; }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }
    template <class U>
    T value_or(U&& fallback) const& { return m_value ? *m_value : T(std::forward<U>(fallback)); }

    // Why it failed; empty on success.
    const E& error() const { return m_error; }

private:
    std::optional<T> m_value;
    E m_error{};
};

template <>
class [[nodiscard]] Expected<void, QString> {
public:
    Expected() = default;
    Expected(Unexpected<QString> f) : m_ok(false), m_error(std::move(f.error)) {}

    static Expected success() { return {}; }

    bool has_value() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const QString& error() const { return m_error; }

private:
    bool m_ok = true;
    QString m_error;
};

// Success or the reason of a failure, for operations that give no value.
using Result = Expected<void>;

} // namespace talvex
