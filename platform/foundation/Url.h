#pragma once

#include <optional>
#include <string>

namespace lumora::foundation {

// A URL as the app passes them around: mostly file URLs of working files,
// sometimes web or app-scheme addresses handed to the desktop.
class Url {
public:
    Url() = default;

    // A relative path is resolved against the current folder.
    static Url fileUrl(const std::string& path, bool isDirectory = false);
    // Nothing when the text is not a URL: no scheme, a bad character or a
    // bad percent escape.
    static std::optional<Url> parse(const std::string& text);

    bool isEmpty() const { return scheme_.empty(); }
    bool isFileUrl() const { return scheme_ == "file"; }
    const std::string& scheme() const { return scheme_; }
    const std::string& host() const { return host_; }
    // Decoded path ("/tmp/a b.mp4" for file:///tmp/a%20b.mp4).
    const std::string& path() const { return path_; }
    std::string absoluteString() const;
    std::string lastPathComponent() const;
    std::string pathExtension() const;

    // Appending to a folder keeps exactly one separator between the parts.
    Url appendingPathComponent(const std::string& component, bool isDirectory = false) const;
    Url appendingPathExtension(const std::string& extension) const;
    Url deletingLastPathComponent() const;
    Url deletingPathExtension() const;

    friend bool operator==(const Url&, const Url&) = default;

private:
    std::string scheme_;
    std::string host_;
    bool hasAuthority_ = false;
    std::string path_;
    std::string query_;
};

} // namespace lumora::foundation
