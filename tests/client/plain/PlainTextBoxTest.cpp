// Markup from a mail or a contact file in Quendal's message boxes: each shows it exactly as it
// stands, and at once. A sender whose address is such a text is answered to, and Send names the
// address as invalid.
#include "MarkupTexts.h"
#include "NewEmailFixture.h"
#include "platform/uSysUtils.h"

using namespace clienttest;
using namespace testsupport;

namespace {

class PlainTextBoxTest : public NewEmailTest, public ::testing::WithParamInterface<TMarkupText> {
protected:
    void SetUp() override
    {
        NewEmailTest::SetUp();
        SetClientMessageBox({}); // the real boxes; the fixture puts its own back
    }
};

} // namespace

TEST_P(PlainTextBoxTest, TheClientsBoxesShowTheTextAsItStands)
{
    const QString text = GetParam().Text;
    const struct {
        const char* Name;
        std::function<void()> Show;
    } paths[] = {
        { "a question", [&] { ClientMessageBox(nullptr, QMessageBox::Information, text, QMessageBox::Yes | QMessageBox::No); } },
        { "a failed action", [&] { RunGuarded(nullptr, [&] { throw Exception(text); }); } },
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.Name);
        const TShownBox box = ShownBox(path.Show);
        ASSERT_TRUE(box.Shown);
        EXPECT_EQ(box.Format, Qt::PlainText);
        EXPECT_EQ(box.Text, text);
    }
}

TEST_P(PlainTextBoxTest, SendAfterAReplyToSuchASenderNamesItsAddress)
{
    const QString from = QLatin1Char('"') + GetParam().Text + QStringLiteral("\"@x.example");
    const QString file = WriteMail(QStringLiteral("in.xml"), from, { Account }, {});
    auto window = Open(TfrmNewEmail::etView, file);
    window->ReplyBtnClick();
    ASSERT_EQ(window->mmToAddr->toPlainText(), from);
    const TShownBox box = ShownBox([&] { window->tbSendClick(); });
    ASSERT_TRUE(box.Shown);
    EXPECT_EQ(box.Format, Qt::PlainText);
    EXPECT_EQ(box.Text, QStringLiteral("Invalid Email Address: ") + from + QStringLiteral(", Please check!"));
    EXPECT_FALSE(window->HadSaved());
    EXPECT_TRUE(MailFiles(Outbox()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Markup, PlainTextBoxTest, ::testing::ValuesIn(MarkupTexts()),
                         [](const ::testing::TestParamInfo<TMarkupText>& info) { return std::string(info.param.Name); });
