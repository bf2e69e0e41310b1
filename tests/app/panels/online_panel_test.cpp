/*
 * Runs OnlinePanel on a real OnlineModel, which talks over the loopback address to a
 * VirtuelleLogo. The device is either started from the panel, and then counts as simulated, or by
 * the test, and then counts as real. Clicks and edits go from the widgets to the model; device
 * values come back through its poll and light the lamps, so the tests wait for a state instead of
 * expecting it at once. Widgets are found by object name, lamps by their operand such as "Q1". The
 * tests outside the fixture cover the static helpers without a panel.
 */
#include "panels/online_panel.hpp"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include "modbus/virtuelle_logo.hpp"
#include "support/diagram_builder.hpp"
#include "support/qstring_print.hpp"

namespace {

using gatterbau::ConnectionView;
using gatterbau::Diagram;
using gatterbau::LogoOperand;
using gatterbau::OnlineLamp;
using gatterbau::OnlineModel;
using gatterbau::OnlinePanel;
using gatterbau::VirtuelleLogo;
using gatterbau::testing::DiagramBuilder;
using Fall = OnlineModel::Zustand::Fall;
using K = gatterbau::BlockKind;
using Numbers = std::vector<std::int64_t>;

// An upper limit in milliseconds. The waits end as soon as their condition holds, so a larger
// value costs time only when a test fails.
constexpr int kWait = 8000;

// A panel on a model that starts without a stored address.
class OnlinePanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test program keeps its settings in a folder of its own; each test starts without.
        QSettings().remove(QStringLiteral("logoHost"));
        // The model reads its host from the settings when it is constructed, so the stored key has
        // to be gone by now. The panel refers to the model and therefore comes second.
        model = std::make_unique<OnlineModel>();
        panel = std::make_unique<OnlinePanel>(*model);
    }
    void TearDown() override {
        // Ends the connection and any simulated device also when an ASSERT left the test early.
        // The panel goes before the model because it refers to it.
        model->trennen(false);
        panel.reset();
        model.reset();
    }

    // Finds a widget of the panel by type and object name. ASSERT_NE cannot be used in a function
    // that returns a value, so a missing widget is reported here by name and null is still
    // returned to the caller.
    template <class W>
    W* child(const QString& name) const {
        W* found = panel->findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    OnlineLamp* lamp(const QString& name) const { return child<OnlineLamp>(name); }
    // Gives the names in the order findChildren meets the lamps; the tests compare that order as
    // well as the names.
    QStringList lampNames() const {
        QStringList names;
        for (const OnlineLamp* lamp : panel->findChildren<OnlineLamp*>()) names << lamp->objectName();
        return names;
    }
    // Reads the effect on the content of the scroll area, not on the area itself. The cast is
    // unchecked, so the panel must keep an opacity effect installed while online too, where 1.0 is
    // expected.
    double opacity() const {
        return static_cast<QGraphicsOpacityEffect*>(child<QScrollArea>("onlineSections")->widget()->graphicsEffect())->opacity();
    }
    QString status() const { return child<QLabel>("status")->text(); }
    // Connects the model to a device listening on this machine.
    void connectTo(std::uint16_t port) const {
        // Host and port must be set before verbinden uses them. The call returns before the
        // connection stands, so callers wait for the state they need.
        model->setHost("127.0.0.1");
        model->setPort(port);
        model->verbinden();
    }

    std::unique_ptr<OnlineModel> model;
    std::unique_ptr<OnlinePanel> panel;
};

TEST(OnlinePanelLists, NumbersTakeTheMinimumAndThePlansNumbersOnceSorted) {
    DiagramBuilder b;
    b.add(K::input, 12);
    b.add(K::input, 3);
    b.add(K::input, 12);
    b.add(K::flag, 2);
    b.add(K::analogFlag, 70);  // beyond the image: listed, shown as 0
    const Diagram plan = b.diagram();
    struct Case {
        K kind;
        std::int64_t minimum;
        Numbers expected;
    };
    // The minimum gives 1 up to that number whatever the plan holds, and the plan's own numbers
    // are merged in. For inputs with minimum 8, the 3 is already covered and the two 12s add one
    // entry: 1 to 8, then 12.
    for (const Case& c : {Case{K::input, 8, {1, 2, 3, 4, 5, 6, 7, 8, 12}}, Case{K::output, 4, {1, 2, 3, 4}},
                          Case{K::flag, 0, {2}}, Case{K::analogInput, 2, {1, 2}}, Case{K::analogOutput, 0, {}},
                          Case{K::analogFlag, 0, {70}}})
        EXPECT_EQ(OnlinePanel::numbers(plan, c.kind, c.minimum), c.expected) << static_cast<int>(c.kind);
    EXPECT_EQ(OnlinePanel::numbers(Diagram(), K::flag, 0), Numbers{});
}

TEST(OnlinePanelLists, CommentIsTheFirstNonEmptyOfThatKindAndNumber) {
    DiagramBuilder b;
    b.add(K::input, 3);
    b.add(K::output, 3);
    b.last().comment = "Ausgang";
    b.add(K::input, 3);
    b.last().comment = "Taster";
    b.add(K::input, 3);
    b.last().comment = "Später";
    const Diagram plan = b.diagram();
    // The first input 3 has no comment and is passed over; "Taster" then wins over the later
    // "Später". The output with the same number does not interfere.
    EXPECT_EQ(OnlinePanel::comment(plan, K::input, 3), "Taster");
    EXPECT_EQ(OnlinePanel::comment(plan, K::output, 3), "Ausgang");
    // No match gives no value at all, not an empty string.
    EXPECT_EQ(OnlinePanel::comment(plan, K::input, 4), std::nullopt);
}

TEST_F(OnlinePanelTest, ShowsTheSectionsOfThePlanWithComments) {
    EXPECT_EQ(panel->height(), OnlinePanel::panelHeight);
    // What the panel shows before it is given a plan: eight inputs and four outputs, but no flags.
    EXPECT_EQ(lampNames(), QStringList({"I1", "I2", "I3", "I4", "I5", "I6", "I7", "I8", "Q1", "Q2", "Q3", "Q4"}));
    EXPECT_NE(panel->findChild<QWidget*>("AI2"), nullptr);
    // Collects the text of every label, section titles among them. It is a function because
    // setDiagram changes the set of labels, so the list has to be read anew.
    const auto titles = [&] {
        QStringList texts;
        for (const QLabel* label : panel->findChildren<QLabel*>()) texts << label->text();
        return texts;
    };
    EXPECT_FALSE(titles().contains("MERKER"));

    DiagramBuilder b;
    b.add(K::input, 3);
    b.last().comment = "<i>A</i>";  // plain text, never markup
    b.add(K::input, 12);
    b.add(K::flag, 2);
    panel->setDiagram(b.diagram());
    // Input 12 follows 8 directly; the gap from 9 to 11 is not filled.
    EXPECT_EQ(lampNames(), QStringList({"I1", "I2", "I3", "I4", "I5", "I6", "I7", "I8", "I12", "Q1", "Q2", "Q3",
                                        "Q4", "M2"}));
    EXPECT_TRUE(titles().contains("MERKER"));
    // Relies on the comment being the last label inside a lamp.
    const QLabel* comment = lamp("I3")->findChildren<QLabel*>().last();
    EXPECT_EQ(comment->text(), "<i>A</i>");
    EXPECT_EQ(comment->textFormat(), Qt::PlainText);
    // Without a comment the label holds one space instead of an empty text.
    EXPECT_EQ(lamp("I4")->findChildren<QLabel*>().last()->text(), " ");
}

TEST_F(OnlinePanelTest, OfflineTheLampsAreDimmedAndDisabledWithTheirReason) {
    EXPECT_EQ(status(), "Nicht verbunden");
    EXPECT_DOUBLE_EQ(opacity(), 0.45);
    // Set on the model, the permission must show in the check box; the click below tests the
    // opposite direction.
    model->setSchreiben(true);
    EXPECT_TRUE(child<QCheckBox>("schreiben")->isChecked());
    EXPECT_FALSE(lamp("Q1")->isEnabled());  // allowed, but not online
    // The tooltip follows the permission alone, so it offers the click even while the missing
    // connection keeps the lamp disabled.
    EXPECT_EQ(lamp("Q1")->toolTip(), "Klicken schaltet Q1 um");
    child<QCheckBox>("schreiben")->click();
    EXPECT_FALSE(model->schreiben());
    EXPECT_EQ(lamp("Q1")->toolTip(), "„Schreiben erlauben“ einschalten, um Q1 zu setzen");
    EXPECT_EQ(lamp("I1")->toolTip(), "Eingänge kommen von den Klemmen der LOGO!");
    EXPECT_EQ(child<QPushButton>("verbinden")->text(), "Verbinden");
    EXPECT_EQ(child<QPushButton>("simuliert")->text(), "Simulierte LOGO!");
}

TEST_F(OnlinePanelTest, HostIsWrittenOnEveryEditAndThePortKeepsAnyWholeNumber) {
    auto* host = child<QLineEdit>("host");
    host->clear();
    QTest::keyClicks(host, "10.1");
    EXPECT_EQ(model->host(), "10.1");
    EXPECT_EQ(QSettings().value("logoHost").toString(), "10.1");
    // Every keystroke is stored, so an incomplete address such as "10." reaches the settings too.
    QTest::keyClick(host, Qt::Key_Backspace);
    EXPECT_EQ(QSettings().value("logoHost").toString(), "10.");

    auto* port = child<QLineEdit>("port");
    EXPECT_EQ(port->text(), "502");
    struct Case {
        QString typed;
        std::int64_t port;
        QString shown;
    };
    // Out of range is kept as typed (connecting clamps it); no number leaves the port alone.
    for (const Case& c : {Case{"70000", 70000, "70000"}, Case{"-5", -5, "-5"}, Case{"abc", -5, "-5"},
                          Case{"99999999999999999999", -5, "-5"}, Case{" 5020 ", 5020, "5020"}}) {
        port->setText(c.typed);
        // setText does not emit editingFinished, so the test emits it in place of the user leaving
        // the field.
        emit port->editingFinished();
        EXPECT_EQ(model->port(), c.port) << c.typed.toStdString();
        EXPECT_EQ(port->text(), c.shown) << c.typed.toStdString();
    }
    model->setPort(123456);
    EXPECT_EQ(port->text(), "123456");  // never grouped, also under a German locale
}

TEST(OnlineLampText, TooltipsByOperandAndPermission) {
    struct Case {
        LogoOperand operand;
        bool may;
        QString tip;
    };
    // I3 appears twice because the refusal differs by kind: outputs and flags point to the
    // permission box, while inputs say where their values come from.
    for (const Case& c : {Case{LogoOperand::q(1), true, "Klicken schaltet Q1 um"},
                          Case{LogoOperand::m(12), false, "„Schreiben erlauben“ einschalten, um M12 zu setzen"},
                          Case{LogoOperand::i(3), true, "Klicken schaltet I3 um"},
                          Case{LogoOperand::i(3), false, "Eingänge kommen von den Klemmen der LOGO!"}})
        EXPECT_EQ(OnlineLamp::toolTipText(c.operand, c.may), c.tip);
}

TEST_F(OnlinePanelTest, AFailedConnectShowsTheClientsTextAndVerbinden) {
    // A port that was free a moment ago refuses the connection.
    std::uint16_t closed = 0;
    {
        VirtuelleLogo probe{Diagram()};
        // Port 0 asks for any free port, and start returns the one it got. After stop nothing of
        // ours listens there.
        closed = probe.start(0);
        probe.stop();
    }
    model->setHost("127.0.0.1");
    model->setPort(closed);
    child<QPushButton>("verbinden")->click();
    // The connect's answer comes back as a queued call, so the state is still "verbinde" here.
    ASSERT_EQ(model->zustand().fall, Fall::verbinde);
    EXPECT_EQ(status(), "Verbinde mit 127.0.0.1 …");
    EXPECT_EQ(child<QPushButton>("verbinden")->text(), "Trennen");
    QTest::keyClicks(child<QLineEdit>("host"), "9");  // the line names the host as it is now
    EXPECT_EQ(status(), "Verbinde mit 127.0.0.19 …");
    QTRY_VERIFY_WITH_TIMEOUT(model->zustand().fall == Fall::fehler, kWait);
    EXPECT_EQ(status().toStdString(), model->zustand().text);
    EXPECT_FALSE(status().isEmpty());
    EXPECT_EQ(child<QPushButton>("verbinden")->text(), "Verbinden");
}

TEST_F(OnlinePanelTest, RealDeviceOnlineLampsFollowPermissionAndQWritesOnlyWhenAllowed) {
    // The device runs an empty plan, so no block drives Q1 and its value depends on the writes
    // alone.
    VirtuelleLogo device{Diagram()};  // a device the panel did not start counts as real
    const std::uint16_t port = device.start(0);
    connectTo(port);
    QTRY_VERIFY_WITH_TIMEOUT(model->zustand().fall == Fall::online, kWait);
    EXPECT_EQ(status(), "Online – 127.0.0.1");
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
    EXPECT_FALSE(lamp("I1")->isEnabled());

    QTest::mouseClick(lamp("Q1"), Qt::LeftButton);
    // A write that must not happen has no condition to wait for, so a fixed pause gives a wrong
    // one time to arrive.
    QTest::qWait(600);
    EXPECT_EQ(device.value(LogoOperand::q(1)), 0);

    child<QCheckBox>("schreiben")->click();
    ASSERT_TRUE(lamp("Q1")->isEnabled());
    QTest::mouseClick(lamp("Q1"), Qt::LeftButton);
    // The device is read right after this without a further wait, so the lamp may light only once
    // the write has arrived there.
    QTRY_VERIFY_WITH_TIMEOUT(lamp("Q1")->on(), kWait);
    EXPECT_EQ(device.value(LogoOperand::q(1)), 1);
    QTest::mouseClick(lamp("Q1"), Qt::LeftButton);  // a lit lamp writes 0
    QTRY_VERIFY_WITH_TIMEOUT(!lamp("Q1")->on(), kWait);
    // Disconnecting first matters: a device that stops under a running poll would put the model
    // into the error state.
    model->trennen(false);
    device.stop();
}

TEST_F(OnlinePanelTest, AnalogValuesShowTheNumberAndAClampedBar) {
    DiagramBuilder b;
    b.add(K::analogFlag, 1);
    b.add(K::analogFlag, 2);
    b.add(K::analogFlag, 70);  // beyond the image: no value, shown as 0
    panel->setDiagram(b.diagram());
    VirtuelleLogo device{Diagram()};
    const std::uint16_t port = device.start(0);
    // Both values are set before connecting, so waiting for one of them is enough. The image
    // counts from zero: am[1] is AM2.
    device.setInput(LogoOperand::am(1), -20);
    device.setInput(LogoOperand::am(2), 1500);
    connectTo(port);
    QTRY_VERIFY_WITH_TIMEOUT(model->abbild().am[1] == 1500, kWait);
    // Depends on the order inside a column: the second label is the number and the third widget is
    // the bar. A widget added in front of them shifts both indexes.
    const auto figure = [&](const char* name) {
        return panel->findChild<QWidget*>(name)->findChildren<QLabel*>().at(1)->text();
    };
    const auto bar = [&](const char* name) {
        QWidget* column = panel->findChild<QWidget*>(name);
        EXPECT_EQ(column->findChild<QSlider*>(), nullptr) << name;  // a real device: bars only
        return column->findChildren<QWidget*>().at(2)->grab().toImage();
    };
    EXPECT_EQ(figure("AM1"), "-20");
    EXPECT_EQ(figure("AM2"), "1500");
    EXPECT_EQ(figure("AM70"), "0");
    EXPECT_EQ(figure("AI1"), "0");
    // -20 draws the empty bar of 0; 1500 fills it to its right end.
    const QImage empty = bar("AM1");
    // AM70 stands in for a plain 0, so equal pictures show that -20 is clamped to the empty bar.
    EXPECT_EQ(empty, bar("AM70"));
    const QImage full = bar("AM2");
    const int y = full.height() / 2;
    // The colour at the middle proves that something is filled; the same colour three pixels
    // before the right edge proves that the bar reaches the end.
    EXPECT_NE(full.pixelColor(full.width() / 2, y), empty.pixelColor(empty.width() / 2, y));
    EXPECT_EQ(full.pixelColor(full.width() - 3, y), full.pixelColor(full.width() / 2, y));
    model->trennen(false);
    device.stop();
}

TEST_F(OnlinePanelTest, SimulatedDeviceStartedFromThePanelTakesInputClicks) {
    const Diagram plan = gatterbau::testing::inputToOutput();
    panel->setDiagram(plan);
    EXPECT_EQ(panel->findChild<QWidget*>("AI1")->findChild<QSlider*>(), nullptr);  // a bar while none runs
    child<QPushButton>("simuliert")->click();
    QTRY_VERIFY_WITH_TIMEOUT(model->zustand().fall == Fall::online, kWait);
    ASSERT_NE(model->virtuell(), nullptr);
    // The port is taken from the model because the device may have had to move to another one.
    EXPECT_EQ(status().toStdString(), "Online – simulierte LOGO! (Port " + std::to_string(model->port()) + ")");
    EXPECT_EQ(child<QPushButton>("verbinden")->text(), "Trennen");
    EXPECT_EQ(child<QPushButton>("simuliert")->text(), "Neu starten");
    EXPECT_FALSE(child<QLineEdit>("host")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>("port")->isEnabled());
    EXPECT_EQ(child<QLineEdit>("host")->text(), "127.0.0.1");

    // The AI columns of a simulated device carry a slider that sets the input.
    auto* slider = panel->findChild<QWidget*>("AI1")->findChild<QSlider*>();
    // The slider is looked up only after the device is online, since the column had just a bar
    // before.
    ASSERT_NE(slider, nullptr);
    // The slider sets the value on the device object directly, so it can be read back without
    // waiting for a poll.
    slider->setValue(640);
    EXPECT_EQ(model->virtuell()->value(LogoOperand::ai(1)), 640);

    // The permission box is not ticked in this test: inputs of a simulated device can be clicked
    // without it.
    ASSERT_TRUE(lamp("I1")->isEnabled());
    EXPECT_EQ(lamp("I1")->toolTip(), "Klicken schaltet I1 um");
    QTest::mouseClick(lamp("I1"), Qt::LeftButton);
    EXPECT_EQ(model->virtuell()->value(LogoOperand::i(1)), 1);
    // Unlike the input, Q1 needs a wait: the device has to run the plan, and the poll has to bring
    // the result back.
    QTRY_VERIFY_WITH_TIMEOUT(lamp("Q1")->on(), kWait);
    EXPECT_TRUE(lamp("I1")->on());

    child<QPushButton>("verbinden")->click();  // "Trennen" stops the device too
    // Disconnecting takes effect at once, so the state is checked without a wait.
    EXPECT_EQ(model->zustand().fall, Fall::aus);
    EXPECT_EQ(model->virtuell(), nullptr);
    EXPECT_TRUE(lamp("Q1")->on());  // the last image stays
    EXPECT_FALSE(lamp("I1")->isEnabled());
    // With the device gone the column must change back from the slider to a bar.
    EXPECT_EQ(panel->findChild<QWidget*>("AI1")->findChild<QSlider*>(), nullptr);
}

}  // namespace
