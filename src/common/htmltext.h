#pragma once
// HTML as the text a person reads: the one reader of markup for the upload service's reply pages
// and for the HTML bodies of mailed reports. Pure; never fails: what is not markup is text.
#include <QString>
#include <QStringView>

// Where the readers of a page differ. Default: the text a mail program shows for an HTML message.
struct HtmlTextRules {
    // <head> and <title> are read like any other element, the title on a line of its own; else both
    // are left out with what they hold.
    bool showTitle = false;
    // A blank between table cells (td, th); else their texts run together.
    bool separateCells = false;
    // <pre> keeps its blanks and line ends; else it is a block like <div>.
    bool keepPreformatted = true;
    // A no-break space (U+00A0) or vertical tab in the source is a blank that collapses with the
    // others; else it is text, kept as it is (mailed reports align their columns with no-break
    // spaces). A character reference for either is text both ways.
    bool noBreakSpaceIsBlank = false;
    // Text without markup (no tag or declaration closed by a ">"; comments are left out all the
    // same) keeps its line ends and blanks, and its "<" are text; else its line ends are blanks
    // like in any page.
    bool plainTextKeepsLines = false;
};

// The text of `html`. Reads:
//   tags "<name ...>" and "</name ...>" (a name starts with a letter; a ">" inside a quoted
//   attribute value does not end the tag; a tag never closed takes the rest of the page);
//   "<!-- ... -->" comments (one never closed takes the rest), "<!DOCTYPE ...>", "<?xml ...?>"
//   and "</>" are left out; a "<" followed by anything else is text ("1 < 2");
//   "br" ends a line, even an empty one; "p", "div", "tr", "li", "ul", "ol", "dl", "dt", "dd",
//   "table", "caption", "thead", "tbody", "tfoot", "h1"-"h6", "pre", "blockquote", "hr",
//   "address", "center", "section", "article", "header", "footer", "body", "html", "form" and
//   "fieldset" end a line that holds text (and start the next); other elements are left out and
//   their text kept; the content of "style", "script" and "xml" is left out;
//   character references "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&nbsp;", "&shy;", "&copy;",
//   "&reg;", "&deg;", "&plusmn;", "&middot;", "&ndash;", "&mdash;", "&lsquo;", "&rsquo;", "&ldquo;",
//   "&rdquo;", "&hellip;", "&#233;" and "&#xE9;" (up to 9 characters between "&" and ";") are
//   decoded, and the character is text; anything else stays as written ("a & b", "&bogus;").
// Blank, tab, CR, LF and form feed outside "pre" collapse to one blank between words, none at the
// start or the end of a line. Lines are separated by LF. Whatever the markup, the time grows
// with the length of the page, never with its square.
QString HtmlToPlainText(QStringView html, const HtmlTextRules &rules = {});
