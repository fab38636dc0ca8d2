// Sets (or, with a null value, unsets) an environment variable while the object lives, and puts
// back what was there before.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace vantro::test {

class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name)) {
        set(value, !value.isNull());
    }
    ~ScopedEnv() { set(m_old, m_had); }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    void set(const QByteArray &value, bool present) const {
        if (present)
            qputenv(m_name, value);
        else
            qunsetenv(m_name);
    }

    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace vantro::test
