#pragma once
// The value of a synchronous call, or its typed error: how a failure crosses a subsystem's
// boundary without a future (the futures carry the same error types as their exception).
// A small stand-in for C++23's std::expected, which the standard set here does not have.

#include <cstddef>
#include <optional>
#include <utility>
#include <variant>

template <typename T, typename E>
class Expected
{
public:
    Expected(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    static Expected failure(E error) { return Expected(std::in_place_index<1>, std::move(error)); }

    bool hasValue() const { return m_state.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    // Only when hasValue().
    T &operator*() { return std::get<0>(m_state); }
    const T &operator*() const { return std::get<0>(m_state); }
    T *operator->() { return &std::get<0>(m_state); }
    const T *operator->() const { return &std::get<0>(m_state); }
    // Only when !hasValue().
    const E &error() const { return std::get<1>(m_state); }

private:
    template <std::size_t I, typename V>
    Expected(std::in_place_index_t<I> index, V &&v) : m_state(index, std::forward<V>(v)) {}
    std::variant<T, E> m_state;
};

// A call that gives nothing back but may fail: success is a default-made Expected.
template <typename E>
class Expected<void, E>
{
public:
    Expected() = default;
    static Expected failure(E error)
    {
        Expected failed;
        failed.m_error.emplace(std::move(error));
        return failed;
    }

    bool hasValue() const { return !m_error.has_value(); }
    explicit operator bool() const { return hasValue(); }
    // Only when !hasValue().
    const E &error() const { return *m_error; }

private:
    std::optional<E> m_error;
};
