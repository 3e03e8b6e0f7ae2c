// The question before a file this session already sent goes out again, answered with real key
// presses on the real box. A suite of its own: a box runs an event loop of its own, and cases that
// end the program (as other window suites have) leave the application unable to run one.
#include "guisupport.h"
#include "numberformat.h"
#include "quorvelwindow.h"
#include "test_quorvel_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

QStringList MemoLines(const QuorvelWindow &form)
{
    return form.Memo->toPlainText().split(QLatin1Char('\n'));
}

} // namespace

class TestQuorvelSendAgain : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_data;
    QuorvelServer m_server;

    QString F(const QString &name) const { return m_data + QLatin1Char('/') + name; }
    std::unique_ptr<QuorvelWindow> Start()
    {
        auto form = std::make_unique<QuorvelWindow>(QStringList{QCoreApplication::applicationFilePath()});
        form->Headless = false;
        form->show();
        return form;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_data = m_dir.path();
        QApplication::setQuitOnLastWindowClosed(false);
        SetHeadless(false);
        SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
        CopyFixtures(m_data, {QStringLiteral("static3h.18o")});
        QVERIFY(m_server.start());
        qputenv("QUORVEL_UPLOAD_URL", m_server.url().toUtf8());
    }

    void returnInFileBoxAsksFirst()
    {
        auto form = Start();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->eEmail->setText(QStringLiteral("me@example.org"));
        form->eFilename->setText(F(QStringLiteral("static3h.18o")));
        form->btSubmit->click();
        QTRY_VERIFY_WITH_TIMEOUT(form->btSubmit->isEnabled(), 60000);
        QCOMPARE(m_server.requests().size(), 1);
        QCOMPARE(form->SentFiles.size(), 1);

        // Return in the file name box: the real question box comes, and Return takes its default, No.
        QStringList asked;
        QTimer watch;
        connect(&watch, &QTimer::timeout, form.get(), [&asked, &watch] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            watch.stop();
            asked << box->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        watch.start(50);
        form->eFilename->setFocus();
        QTest::keyClick(form->eFilename, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(MemoLines(*form).contains(QStringLiteral(">> 0 submitted, 0 refused, 0 failed, 1 not sent again")), 60000);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().startsWith(QStringLiteral("static3h.18o was sent to OPUS at ")), qPrintable(asked.first()));
        QVERIFY(asked.first().endsWith(QStringLiteral(". Send it again?")));
        QCOMPARE(m_server.requests().size(), 1);

        // Yes sends it.
        form->AskSendAgain = [](const QString &) { return true; };
        form->btSubmit->click();
        QTRY_VERIFY_WITH_TIMEOUT(MemoLines(*form).count(QStringLiteral(">> 1 submitted, 0 refused, 0 failed")) == 2, 60000);
        QCOMPARE(m_server.requests().size(), 2);
    }

};

QTEST_MAIN(TestQuorvelSendAgain)
#include "test_quorvel_sendagain.moc"
