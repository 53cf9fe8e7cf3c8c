#pragma once
// One payroll-host process with the real module, for the tests that run the host as a
// workstation does: started with a script, waited for, killed.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace attendancetest {

class Host {
public:
    Host(const QStringList &args, const QString &settings)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PAYROLL_HOST_SETTINGS"), settings);
        env.remove(QStringLiteral("KORVEX_SERVER"));
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(PAYROLL_HOST_EXE), args);
    }
    ~Host() { kill(); }
    bool started() { return m_process.waitForStarted(10000); }
    bool waitFor(const QString &text)
    {
        while (!m_out.contains(text)) {
            if (!m_process.waitForReadyRead(60000))
                return false;
            m_out += QString::fromUtf8(m_process.readAllStandardOutput());
        }
        return true;
    }
    // The exit code (-1 for a crash); a code other than 0 is a failure of the test.
    int finish(QString *out = nullptr)
    {
        const int code = finishCode(out);
        if (code != 0)
            ADD_FAILURE() << "payroll-host ended with " << code << ": " << m_err.toStdString();
        return code;
    }
    // The exit code (-1 for a crash), whatever it is.
    int finishCode(QString *out = nullptr)
    {
        EXPECT_TRUE(m_process.waitForFinished(180000)) << "payroll-host did not finish";
        m_out += QString::fromUtf8(m_process.readAllStandardOutput());
        m_err += QString::fromUtf8(m_process.readAllStandardError());
        if (out)
            *out = m_out;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QString errors() const { return m_err; }
    bool kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return false;
        m_process.kill(); // SIGKILL: nothing of the run's own ending happens
        m_process.waitForFinished(10000);
        return true;
    }

private:
    QProcess m_process;
    QString m_out;
    QString m_err;
};

} // namespace attendancetest
