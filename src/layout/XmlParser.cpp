/*
 * Wraps an expat parser so that its C callbacks arrive as virtual calls on a C++ object. create()
 * registers static trampolines with the object as user data; parse() feeds expat, which calls the
 * trampolines, and these call the overridable methods. An exception thrown on the way is kept in
 * pending_, and parse() rethrows it once expat has returned. An entity declaration stops the parse
 * too and is remembered for errorText(). A stopped parser takes no more input until recreate()
 * replaces it.
 */
#include "layout/XmlParser.h"

// The amplification limits are declared only for parsers built with DTD support, which both
// Debian's expat and the MinGW builds of it are.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

namespace gravelmor::layout {

// Expat counts a document's bytes after entity expansion against its direct bytes; these documents
// have no entities, so any amplification is an attack.
constexpr float MaximumAmplification = 4.0f;
// Expat applies the ratio only once direct and expanded bytes together reach this count. With
// 20,000 direct bytes the limit is then a total of 80,000.
constexpr unsigned long long AmplificationThreshold = 64 * 1024;

struct XmlParserCallbacks {
    static XmlParser* self(void* data) { return static_cast<XmlParser*>(data); }

    // Every trampoline keeps exceptions inside: the parser is C and must not be unwound.
    template <typename F> static void guarded(void* data, F&& f) {
        XmlParser* p = self(data);
        // Expat can still deliver a callback after XML_StopParser, such as the end of an empty
        // element. It is dropped here, so the first exception is the one rethrown.
        if (p->pending_)
            return;
        try {
            f(p);
        } catch (...) {
            p->fail(std::current_exception());
        }
    }

    static void start(void* d, const XML_Char* name, const XML_Char** attributes) {
        guarded(d, [&](XmlParser* p) { p->startElement(name, attributes); });
    }
    static void end(void* d, const XML_Char* name) {
        guarded(d, [&](XmlParser* p) { p->endElement(name); });
    }
    // The text has no terminating zero, and expat may split one run over several calls, so an
    // override has to gather the pieces itself.
    static void text(void* d, const XML_Char* s, int len) {
        guarded(d, [&](XmlParser* p) { p->characterData(s, len); });
    }
    static void pi(void* d, const XML_Char* target, const XML_Char* data) {
        guarded(d, [&](XmlParser* p) { p->processingInstruction(target, data); });
    }
    static void other(void* d, const XML_Char* s, int len) {
        guarded(d, [&](XmlParser* p) { p->defaultData(s, len); });
    }
    static int notStandalone(void* d) {
        // Zero makes expat end the parse with XML_ERROR_NOT_STANDALONE. It is also the answer when
        // the override throws, because the assignment is then never reached.
        int answer = 0;
        guarded(d, [&](XmlParser* p) { answer = p->notStandalone(); });
        return answer;
    }
    static void unparsed(void* d, const XML_Char* entity, const XML_Char* base,
                         const XML_Char* systemId, const XML_Char* publicId,
                         const XML_Char* notation) {
        guarded(d, [&](XmlParser* p) {
            p->unparsedEntityDecl(entity, base, systemId, publicId, notation);
        });
    }
    static void notation(void* d, const XML_Char* name, const XML_Char* base,
                         const XML_Char* systemId, const XML_Char* publicId) {
        guarded(d, [&](XmlParser* p) { p->notationDecl(name, base, systemId, publicId); });
    }
    static void startNs(void* d, const XML_Char* prefix, const XML_Char* uri) {
        guarded(d, [&](XmlParser* p) { p->startNamespace(prefix, uri); });
    }
    static void endNs(void* d, const XML_Char* prefix) {
        guarded(d, [&](XmlParser* p) { p->endNamespace(prefix); });
    }
    static void entity(void* d, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                       const XML_Char*, const XML_Char*, const XML_Char*) {
        self(d)->refuseEntities();
    }
};

XmlParser::XmlParser(bool create) {
    if (create)
        this->create();
}

XmlParser::~XmlParser() {
    release();
}

void XmlParser::create() {
    parser_ = XML_ParserCreate(nullptr);
    if (!parser_)
        throw std::bad_alloc();
    using C = XmlParserCallbacks;
    // The trampolines cast this pointer straight back to XmlParser*, so it must be handed over as
    // exactly that type.
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, C::start, C::end);
    XML_SetCharacterDataHandler(parser_, C::text);
    XML_SetProcessingInstructionHandler(parser_, C::pi);
    // Unlike XML_SetDefaultHandlerExpand, this call also keeps expat from expanding internal
    // entities.
    XML_SetDefaultHandler(parser_, C::other);
    XML_SetUnparsedEntityDeclHandler(parser_, C::unparsed);
    XML_SetNotationDeclHandler(parser_, C::notation);
    XML_SetNotStandaloneHandler(parser_, C::notStandalone);
    XML_SetNamespaceDeclHandler(parser_, C::startNs, C::endNs);
    XML_SetEntityDeclHandler(parser_, C::entity);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser_, MaximumAmplification);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser_, AmplificationThreshold);
#ifdef GRAVELMOR_EXPAT_REPARSE_DEFERRAL
    // A reader never marks its stream final, so a token that expat defers for more input would
    // never be reported: the last elements of a document would be lost. Documents are bounded,
    // which bounds the rescanning that deferral saves.
    XML_SetReparseDeferralEnabled(parser_, XML_FALSE);
#endif
}

void XmlParser::release() {
    if (parser_)
        XML_ParserFree(parser_);
    // Cleared so that, should create() throw during recreate(), the destructor does not free the
    // parser a second time.
    parser_ = nullptr;
}

// Must not be called from one of the virtual operations, since XML_Parse would still be running on
// the parser freed here.
void XmlParser::recreate() {
    release();
    pending_ = nullptr;
    entityRefused_ = false;
    create();
}

void XmlParser::fail(std::exception_ptr error) {
    pending_ = error;
    // XML_FALSE makes the stop final rather than a pause that could be resumed.
    XML_StopParser(parser_, XML_FALSE);
}

void XmlParser::refuseEntities() {
    entityRefused_ = true;
    XML_StopParser(parser_, XML_FALSE);
}

bool XmlParser::parse(const char* data, int length, bool isFinal) {
    if (!parser_)
        return false;
    const bool ok =
        XML_Parse(parser_, data, length, isFinal ? XML_TRUE : XML_FALSE) == XML_STATUS_OK;
    if (pending_) {
        // Taken out before the throw, so that the next parse() does not raise the same exception
        // again.
        std::exception_ptr error = pending_;
        pending_ = nullptr;
        std::rethrow_exception(error);
    }
    return ok;
}

int XmlParser::errorCode() const {
    return parser_ ? int(XML_GetErrorCode(parser_)) : 0;
}

const char* XmlParser::errorText() const {
    // Asked first because expat itself would only report an aborted parse.
    if (entityRefused_)
        return "entity declarations are not accepted";
    // Without a parser or an error the code is 0, for which expat has no text; hence the fallback.
    const XML_LChar* text = XML_ErrorString(XML_Error(errorCode()));
    return text ? text : "unknown error";
}

bool XmlParser::endedInsideToken() const {
    const int code = errorCode();
    return code == XML_ERROR_UNCLOSED_TOKEN || code == XML_ERROR_PARTIAL_CHAR ||
           code == XML_ERROR_UNCLOSED_CDATA_SECTION;
}

long XmlParser::currentLineNumber() const {
    return parser_ ? long(XML_GetCurrentLineNumber(parser_)) : 0;
}

void XmlParser::startElement(const char*, const char**) {}
void XmlParser::endElement(const char*) {}
void XmlParser::characterData(const char*, int) {}
void XmlParser::processingInstruction(const char*, const char*) {}
void XmlParser::defaultData(const char*, int) {}
int XmlParser::notStandalone() {
    return 0;
}
void XmlParser::unparsedEntityDecl(const char*, const char*, const char*, const char*,
                                   const char*) {}
void XmlParser::notationDecl(const char*, const char*, const char*, const char*) {}
void XmlParser::startNamespace(const char*, const char*) {}
void XmlParser::endNamespace(const char*) {}

} // namespace gravelmor::layout
