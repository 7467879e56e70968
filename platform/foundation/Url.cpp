/*
 * Converts between URL text and a Url's parts, and edits the decoded path. parse splits text into
 * a lowercased scheme, a host after "//", a percent-decoded path and an undecoded query or
 * fragment; absoluteString joins them back and percent-encodes the path again. The path helpers
 * treat a trailing slash as marking a folder, so trimming, appending and extension edits keep or
 * restore it. fileUrl builds a URL straight from a filesystem path, with no decoding.
 */
#include "foundation/Url.h"

#include "foundation/HexDigit.h"

#include <cctype>
#include <filesystem>

namespace lumora::foundation {
namespace {

// Characters that percentEncode writes as they are. '/' and the sub-delimiters stay literal so a
// path keeps its shape, while '%', space and non-ASCII bytes are escaped.
bool isUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' ||
           c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' ||
           c == '+' || c == ',' || c == ';' || c == '=' || c == ':' || c == '@';
}

std::string percentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (isUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // Each escaped byte becomes two uppercase hex digits: a space (0x20) gives "%20" and
            // '%' gives "%25", so decoding the encoded path returns the original.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> percentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two characters after '%'. For "a%4" at i = 1, i + 2 = 3 is not below the
        // size 3, so the text is refused rather than read past its end.
        if (i + 2 >= text.size())
            return std::nullopt;
        auto high = hexDigitValue(text[i + 1]);
        auto low = hexDigitValue(text[i + 2]);
        if (!high || !low)
            return std::nullopt;
        out += static_cast<char>(*high * 16 + *low);
        i += 2;
    }
    return out;
}

bool isValidSchemeStart(const std::string& scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0])))
        return false;
    for (unsigned char c : scheme) {
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// Space, control bytes, DEL and every byte above 0x7F are refused, so parse accepts only text
// whose spaces and non-ASCII bytes are already percent-escaped.
bool hasForbiddenCharacter(const std::string& text) {
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
            c == '`' || c == '{' || c == '|' || c == '}')
            return true;
    }
    return false;
}

} // namespace

Url Url::fileUrl(const std::string& path, bool isDirectory) {
    Url url;
    url.scheme_ = "file";
    url.hasAuthority_ = true;
    url.path_ = path;
    // A relative path is taken from the current folder, as a file URL has
    // no other way to say where it starts.
    if (url.path_.empty() || url.path_.front() != '/') {
        std::error_code error;
        // When the current folder cannot be read, the path is left relative as given.
        std::string current = std::filesystem::current_path(error).string();
        if (!error && !current.empty())
            url.path_ = current + (current.back() == '/' ? "" : "/") + url.path_;
    }
    if (isDirectory && (url.path_.empty() || url.path_.back() != '/'))
        url.path_ += '/';
    return url;
}

std::optional<Url> Url::parse(const std::string& text) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || hasForbiddenCharacter(text))
        return std::nullopt;
    Url url;
    url.scheme_ = text.substr(0, colon);
    if (!isValidSchemeStart(url.scheme_))
        return std::nullopt;
    for (auto& c : url.scheme_)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    url.hasAuthority_ = url.isFileUrl();
    std::string rest = text.substr(colon + 1);
    size_t query = rest.find_first_of("?#");
    if (query != std::string::npos) {
        // The query or fragment keeps its leading '?' or '#' and stays undecoded, and
        // absoluteString appends it verbatim.
        url.query_ = rest.substr(query);
        rest = rest.substr(0, query);
    }
    if (rest.rfind("//", 0) == 0) {
        url.hasAuthority_ = true;
        // The search starts after the two slashes: "///tmp/x" finds '/' at index 2, which gives an
        // empty host and the path "/tmp/x".
        size_t pathStart = rest.find('/', 2);
        url.host_ =
            rest.substr(2, pathStart == std::string::npos ? std::string::npos : pathStart - 2);
        rest = pathStart == std::string::npos ? "" : rest.substr(pathStart);
    }
    auto decoded = percentDecode(rest);
    if (!decoded)
        return std::nullopt;
    url.path_ = *decoded;
    return url;
}

std::string Url::absoluteString() const {
    if (scheme_.empty())
        return {};
    std::string out = scheme_ + ":";
    if (isFileUrl() || hasAuthority_)
        out += "//" + host_;
    return out + percentEncode(path_) + query_;
}

std::string Url::lastPathComponent() const {
    std::string trimmed = path_;
    // Trailing slashes are dropped so a folder's own name is returned: "/a/b/" gives "b", "/"
    // stays "/", and a path with no slash is returned whole.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos || trimmed == "/")
        return trimmed;
    return trimmed.substr(slash + 1);
}

std::string Url::pathExtension() const {
    std::string last = lastPathComponent();
    size_t dot = last.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".bashrc" has none, while "a.tar.gz"
    // gives "gz".
    if (dot == std::string::npos || dot == 0)
        return {};
    return last.substr(dot + 1);
}

Url Url::appendingPathComponent(const std::string& component, bool isDirectory) const {
    Url url = *this;
    std::string part = component;
    while (!part.empty() && part.front() == '/')
        part.erase(part.begin());
    // With a host, the path has to start with a separator.
    if (url.path_.empty() && url.hasAuthority_)
        url.path_ = "/";
    if (!url.path_.empty() && url.path_.back() != '/')
        url.path_ += '/';
    url.path_ += part;
    if (isDirectory && !url.path_.empty() && url.path_.back() != '/')
        url.path_ += '/';
    return url;
}

Url Url::appendingPathExtension(const std::string& extension) const {
    Url url = *this;
    if (extension.empty() || url.path_.empty() || url.path_ == "/")
        return url;
    // A folder's extension goes before its trailing slash: "/a/dir/" with "bak" becomes
    // "/a/dir.bak/".
    bool folder = url.path_.size() > 1 && url.path_.back() == '/';
    if (folder)
        url.path_.pop_back();
    url.path_ += "." + extension;
    if (folder)
        url.path_ += '/';
    return url;
}

Url Url::deletingLastPathComponent() const {
    Url url = *this;
    std::string trimmed = path_;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    // Keeps the parent with its trailing slash: "/a/b/" gives "/a/", "/a" gives "/", and a bare
    // "name" gives an empty path.
    url.path_ = slash == std::string::npos ? std::string() : trimmed.substr(0, slash + 1);
    return url;
}

Url Url::deletingPathExtension() const {
    std::string extension = pathExtension();
    if (extension.empty())
        return *this;
    Url url = *this;
    bool folder = url.path_.size() > 1 && url.path_.back() == '/';
    if (folder)
        url.path_.pop_back();
    // Cuts the extension and its dot from the end: "/a/x.mp4" loses four characters and becomes
    // "/a/x", and the folder "/a/x.d/" becomes "/a/x/".
    url.path_.resize(url.path_.size() - extension.size() - 1);
    if (folder)
        url.path_ += '/';
    return url;
}

} // namespace lumora::foundation
