// Writing an element's text straight from the caller's data gives the very bytes that the same
// text in the tree gives.
#include "TestSupport.h"
#include "core/uXmlFile.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(StreamedXmlSaveTest, SameBytesAsTheTextInTheTree)
{
    QTemporaryDir dir;
    // The cases are an empty text, the XML special characters, CR/LF and tab, multi-byte UTF-8, a
    // NUL and a control byte, and a 100000-byte run with a '<' near its end. The explicit length
    // keeps the bytes after the NUL, which a plain C string would end at.
    const QByteArray cases[] = {
        "QUJDREVGR0g=",
        "",
        "a<b&c>d\"e'f",
        "line\r\nnext\ttab",
        "\xC3\xBC and \xE2\x9C\x93",
        QByteArray("nul\0 and \x01 control", 17),
        QByteArray(100000, 'A') + "<" + QByteArray(7, 'B'),
    };
    for (const QByteArray& data : cases) {
        // Builds the same tree twice. inTree decides whether filedata carries the text or stays
        // empty. The quote, '<', '&', '>' and CR in the attribute, and the "after" element, check
        // the escaping on both sides of the streamed element.
        const auto build = [&data](bool inTree, pugi::xml_document& doc) {
            pugi::xml_node root = doc.append_child("mail");
            root.append_child("version").append_child(pugi::node_pcdata).set_value("1.0");
            pugi::xml_node outer = root.append_child("attachment");
            outer.append_attribute("kind").set_value("a\"<&>\r");
            pugi::xml_node inner = outer.append_child("filedata");
            inner.append_attribute("n").set_value("1");
            inner.append_child(pugi::node_pcdata).set_value(inTree ? XmlSafeUtf8(data).constData() : "");
            root.append_child("after").append_child(pugi::node_pcdata).set_value("x\ry");
            return inner;
        };
        pugi::xml_document tree;
        build(true, tree);
        SaveXmlFile(tree, dir.filePath("tree.xml"));
        pugi::xml_document streamed;
        const pugi::xml_node element = build(false, streamed);
        SaveXmlFile(streamed, dir.filePath("streamed.xml"),
                    [&](const pugi::xml_node& node) { return node == element ? &data : nullptr; });
        const QByteArray expected = testsupport::readFile(dir.filePath("tree.xml"));
        EXPECT_EQ(testsupport::readFile(dir.filePath("streamed.xml")), expected) << data.left(40).toStdString();
        // Checks that the tree file itself wrote the CR as &#13;. Without this, the byte
        // comparison would also pass if both files had lost it.
        EXPECT_TRUE(expected.contains("<after>x&#13;y</after>"));
    }
}
