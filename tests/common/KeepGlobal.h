// Puts a process-wide variable back as it was when the scope ends, so that
// a test that changes one (a seed, a switch, a limit) leaves the tests run
// after it in the same process what they would find in a new process.
#pragma once

template <typename T>
class KeepGlobal {
public:
    explicit KeepGlobal(T& variable) : m_Variable(variable), m_Saved(variable) {}
    ~KeepGlobal() { m_Variable = m_Saved; }
    KeepGlobal(const KeepGlobal&) = delete;
    KeepGlobal& operator=(const KeepGlobal&) = delete;

private:
    T& m_Variable;
    T m_Saved;
};
