#pragma once

#include <exception>

struct XML_ParserStruct;

namespace gravelmor::layout {

// A thin class around one expat parser: its callbacks become the virtual operations below, which
// do nothing here. An exception thrown by an operation stops the parse and leaves parse() with it
// (it never unwinds through the parser's own frames).
//
// Documents of this system never declare entities, so any entity declaration stops the parse, and
// expat's amplification limits are set tighter than its defaults on top of that.
class XmlParser {
public:
    explicit XmlParser(bool create);
    virtual ~XmlParser();

    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    virtual void startElement(const char* name, const char** attributes);
    virtual void endElement(const char* name);
    virtual void characterData(const char* text, int length);
    virtual void processingInstruction(const char* target, const char* data);
    virtual void defaultData(const char* text, int length);
    virtual int notStandalone();
    virtual void unparsedEntityDecl(const char* entity, const char* base, const char* systemId,
                                    const char* publicId, const char* notation);
    virtual void notationDecl(const char* notation, const char* base, const char* systemId,
                              const char* publicId);
    virtual void startNamespace(const char* prefix, const char* uri);
    virtual void endNamespace(const char* prefix);

    bool created() const { return parser_ != nullptr; }
    // Feeds one piece of the stream; false on an error (and rethrows what a handler threw).
    bool parse(const char* data, int length, bool isFinal);
    int errorCode() const;
    // The parser's text for the current error.
    const char* errorText() const;
    long currentLineNumber() const;
    // Whether the current error is input that ended inside a token (a tag, comment or section
    // cut short), as a final piece reports it.
    bool endedInsideToken() const;

protected:
    // Frees the parser and makes a fresh one, as at construction; for a reader that goes on
    // after a broken document.
    void recreate();

private:
    void create();
    void release();
    void fail(std::exception_ptr error);
    void refuseEntities();

    XML_ParserStruct* parser_ = nullptr;
    std::exception_ptr pending_;
    bool entityRefused_ = false;

    friend struct XmlParserCallbacks;
};

} // namespace gravelmor::layout
