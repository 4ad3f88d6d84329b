/*
 * Decodes HTML character references in a string to UTF-8 text. WSLScanner splits the input into
 * plain runs and references: decimal and hex numeric ones, and named ones looked up in a table
 * built once. convertHTMLtoString copies the runs and writes each code point as UTF-8. A reference
 * that is malformed, unknown or out of range stays in the output as written. The static overload
 * makes a scanner per call, while convert reuses the instance's own.
 */
#include "app/kit/WSLHTMLEntities.h"

#include <string_view>
#include <unordered_map>

#include "platform/core/Utf8.h"

namespace {

// The character entities of HTML 4.01 without digits in their names, plus "apos".
const std::unordered_map<std::string_view, char32_t>& WSLNamedEntities()
{
    // Built once, on first use, by the initialiser of a function-local static.
    static const std::unordered_map<std::string_view, char32_t> table = [] {
        std::unordered_map<std::string_view, char32_t> t;
        static const char* const latin1[] = {
            "nbsp", "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect", "uml", "copy", "ordf", "laquo",
            "not", "shy", "reg", "macr", "deg", "plusmn", "sup2", "sup3", "acute", "micro", "para", "middot",
            "cedil", "sup1", "ordm", "raquo", "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",
            "Atilde", "Auml", "Aring", "AElig", "Ccedil", "Egrave", "Eacute", "Ecirc", "Euml", "Igrave", "Iacute",
            "Icirc", "Iuml", "ETH", "Ntilde", "Ograve", "Oacute", "Ocirc", "Otilde", "Ouml", "times", "Oslash",
            "Ugrave", "Uacute", "Ucirc", "Uuml", "Yacute", "THORN", "szlig", "agrave", "aacute", "acirc", "atilde",
            "auml", "aring", "aelig", "ccedil", "egrave", "eacute", "ecirc", "euml", "igrave", "iacute", "icirc",
            "iuml", "eth", "ntilde", "ograve", "oacute", "ocirc", "otilde", "ouml", "divide", "oslash", "ugrave",
            "uacute", "ucirc", "uuml", "yacute", "thorn", "yuml"};
        // The names map in order to 160 through 255: "nbsp" is 160 and "yuml" is 255.
        for (char32_t i = 0; i < 96; ++i)
            t.emplace(latin1[i], 160 + i);
        // Upper case starts at 913 and lower case at 945. Index 17 has no upper-case name and is
        // skipped; its lower-case name, "sigmaf", maps to 962.
        static const char* const greekUpper[] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta",
            "Theta", "Iota", "Kappa", "Lambda", "Mu", "Nu", "Xi", "Omicron", "Pi", "Rho", nullptr, "Sigma", "Tau",
            "Upsilon", "Phi", "Chi", "Psi", "Omega"};
        static const char* const greekLower[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta",
            "theta", "iota", "kappa", "lambda", "mu", "nu", "xi", "omicron", "pi", "rho", "sigmaf", "sigma", "tau",
            "upsilon", "phi", "chi", "psi", "omega"};
        for (char32_t i = 0; i < 25; ++i) {
            if (greekUpper[i])
                t.emplace(greekUpper[i], 913 + i);
            t.emplace(greekLower[i], 945 + i);
        }
        static const std::pair<const char*, char32_t> rest[] = {
            {"quot", 34}, {"amp", 38}, {"apos", 39}, {"lt", 60}, {"gt", 62}, {"OElig", 338}, {"oelig", 339},
            {"Scaron", 352}, {"scaron", 353}, {"Yuml", 376}, {"fnof", 402}, {"circ", 710}, {"tilde", 732},
            {"thetasym", 977}, {"upsih", 978}, {"piv", 982}, {"ensp", 8194}, {"emsp", 8195}, {"thinsp", 8201},
            {"zwnj", 8204}, {"zwj", 8205}, {"lrm", 8206}, {"rlm", 8207}, {"ndash", 8211}, {"mdash", 8212},
            {"lsquo", 8216}, {"rsquo", 8217}, {"sbquo", 8218}, {"ldquo", 8220}, {"rdquo", 8221}, {"bdquo", 8222},
            {"dagger", 8224}, {"Dagger", 8225}, {"bull", 8226}, {"hellip", 8230}, {"permil", 8240},
            {"prime", 8242}, {"Prime", 8243}, {"lsaquo", 8249}, {"rsaquo", 8250}, {"oline", 8254},
            {"frasl", 8260}, {"euro", 8364}, {"image", 8465}, {"weierp", 8472}, {"real", 8476}, {"trade", 8482},
            {"alefsym", 8501}, {"larr", 8592}, {"uarr", 8593}, {"rarr", 8594}, {"darr", 8595}, {"harr", 8596},
            {"crarr", 8629}, {"lArr", 8656}, {"uArr", 8657}, {"rArr", 8658}, {"dArr", 8659}, {"hArr", 8660},
            {"forall", 8704}, {"part", 8706}, {"exist", 8707}, {"empty", 8709}, {"nabla", 8711}, {"isin", 8712},
            {"notin", 8713}, {"ni", 8715}, {"prod", 8719}, {"sum", 8721}, {"minus", 8722}, {"lowast", 8727},
            {"radic", 8730}, {"prop", 8733}, {"infin", 8734}, {"ang", 8736}, {"and", 8743}, {"or", 8744},
            {"cap", 8745}, {"cup", 8746}, {"int", 8747}, {"there4", 8756}, {"sim", 8764}, {"cong", 8773},
            {"asymp", 8776}, {"ne", 8800}, {"equiv", 8801}, {"le", 8804}, {"ge", 8805}, {"sub", 8834},
            {"sup", 8835}, {"nsub", 8836}, {"sube", 8838}, {"supe", 8839}, {"oplus", 8853}, {"otimes", 8855},
            {"perp", 8869}, {"sdot", 8901}, {"lceil", 8968}, {"rceil", 8969}, {"lfloor", 8970},
            {"rfloor", 8971}, {"lang", 9001}, {"rang", 9002}, {"loz", 9674}, {"spades", 9824}, {"clubs", 9827},
            {"hearts", 9829}, {"diams", 9830}};
        for (const auto& [name, cp] : rest)
            t.emplace(name, cp);
        // Names with digits are not references here.
        for (const char* n : {"sup1", "sup2", "sup3", "frac14", "frac12", "frac34", "there4"})
            t.erase(n);
        // The scanner reads only letters in a name, so a name with digits could never be looked up
        // anyway.
        return t;
    }();
    return table;
}

bool isDigit(char c, bool hex)
{
    // Letters a to f in either case count only when hex is set.
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

int digitValue(char c)
{
    // Only called after isDigit. Or-ing 0x20 lower-cases a letter, so 'F' gives 15.
    if (c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

} // namespace

// Token kinds of the scanner: a code point (> 0), a text run, a numeric reference, end of input.
struct WSLScanner {
    // WSLCodePoint tokens carry codePoint. text is always a view into the input as written.
    enum Kind { WSLEnd, WSLText, WSLCodePoint };
    struct Token {
        Kind kind;
        std::string_view text;
        char32_t codePoint = 0;
    };

    // Only a view is kept, so the input must outlive the scanning.
    void reset(std::string_view input)
    {
        m_input = input;
        m_pos = 0;
    }

    Token next()
    {
        if (m_pos >= m_input.size())
            return {WSLEnd, {}};
        const size_t start = m_pos;
        if (m_input[m_pos] != '&') {
            // A run goes up to the next '&' or to the end.
            const size_t amp = m_input.find('&', m_pos);
            m_pos = amp == std::string_view::npos ? m_input.size() : amp;
            return {WSLText, m_input.substr(start, m_pos - start)};
        }
        // A well-formed reference is returned whole; otherwise only the '&' is consumed below, and
        // scanning goes on after it.
        if (auto ref = reference(start))
            return *ref;
        ++m_pos; // a lone "&" is text
        return {WSLText, m_input.substr(start, 1)};
    }

private:
    std::optional<Token> reference(size_t start)
    {
        size_t p = start + 1;
        if (p < m_input.size() && m_input[p] == '#') {
            ++p;
            // Either 'x' or 'X' switches to hex digits.
            const bool hex = p < m_input.size() && (m_input[p] == 'x' || m_input[p] == 'X');
            if (hex)
                ++p;
            const size_t digits = p;
            uint64_t value = 0;
            while (p < m_input.size() && isDigit(m_input[p], hex)) {
                // Saturate: long digit runs must not wrap into a valid code point.
                value = std::min<uint64_t>(value * (hex ? 16 : 10) + digitValue(m_input[p]), 0x110000);
                ++p;
            }
            // At least one digit and a closing ';' are required. "&#;" and "&#65" fall back to a
            // lone '&' followed by plain text.
            if (p == digits || p >= m_input.size() || m_input[p] != ';')
                return std::nullopt;
            ++p;
            // Zero, values at or past 0x110000, and surrogates are consumed but kept as written:
            // "&#0;" stays "&#0;", while "&#x41;" gives 65.
            const bool valid = value > 0 && value < 0x110000 && !(value >= 0xD800 && value <= 0xDFFF);
            const auto text = m_input.substr(start, p - start);
            m_pos = p;
            if (!valid)
                return Token{WSLText, text};
            return Token{WSLCodePoint, text, char32_t(value)};
        }
        const size_t name = p;
        // Letters of either case only. The table lookup is case-sensitive, so "&Amp;" stays as
        // written.
        while (p < m_input.size() && ((m_input[p] | 0x20) >= 'a' && (m_input[p] | 0x20) <= 'z'))
            ++p;
        if (p == name || p >= m_input.size() || m_input[p] != ';')
            return std::nullopt;
        const auto& table = WSLNamedEntities();
        auto it = table.find(m_input.substr(name, p - name));
        if (it == table.end())
            return std::nullopt;
        // The position moves past the ';' only after a successful lookup.
        m_pos = p + 1;
        return Token{WSLCodePoint, m_input.substr(start, m_pos - start), it->second};
    }

    std::string_view m_input;
    size_t m_pos = 0;
};

WSLHTMLEntities::WSLHTMLEntities()
    : m_scanner(std::make_unique<WSLScanner>())
{
}

WSLHTMLEntities::~WSLHTMLEntities() = default;

std::optional<std::string> WSLHTMLEntities::convertHTMLtoString(const std::string& text)
{
    // A scanner local to the call, so this overload keeps no state between calls.
    WSLScanner scanner;
    return convertHTMLtoString(text, scanner);
}

std::optional<std::string> WSLHTMLEntities::convert(const std::string& text)
{
    return convertHTMLtoString(text, *m_scanner);
}

std::optional<std::string> WSLHTMLEntities::convertHTMLtoString(const std::string& text, WSLScanner& scanner)
{
    // Empty input gives nullopt, not an empty string. Text without references comes back as a
    // copy.
    if (text.empty())
        return std::nullopt;
    scanner.reset(text);
    std::string result;
    result.reserve(text.size());
    for (auto token = scanner.next(); token.kind != WSLScanner::WSLEnd; token = scanner.next()) {
        if (token.kind == WSLScanner::WSLText)
            result.append(token.text);
        else
            core::appendUtf8(result, token.codePoint);
    }
    return result;
}
