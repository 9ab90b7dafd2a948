// Puts a process-wide variable back as it was when the scope ends, so that
// a test that changes one (a seed, a switch, a matrix, a limit) leaves the
// tests run after it in the same process what they would find in a new
// process. Plain data only (numbers, pointers, arrays and structs of them).
#pragma once

#include <cstring>
#include <type_traits>

template <typename T>
class KeepGlobal {
    static_assert(std::is_trivially_copyable_v<T>, "only plain data is kept by its bytes");

public:
    explicit KeepGlobal(T& variable) : m_Variable(variable) { std::memcpy(m_Saved, &variable, sizeof(T)); }
    ~KeepGlobal() { std::memcpy(&m_Variable, m_Saved, sizeof(T)); }
    KeepGlobal(const KeepGlobal&) = delete;
    KeepGlobal& operator=(const KeepGlobal&) = delete;

private:
    T& m_Variable;
    unsigned char m_Saved[sizeof(T)];
};
