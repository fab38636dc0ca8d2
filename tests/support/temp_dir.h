// A fixture with a fresh temporary directory per test, removed afterwards.
#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vantro::test {

class TempDirTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace vantro::test
