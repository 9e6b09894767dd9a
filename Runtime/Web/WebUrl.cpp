#include "Web/WebUrl.h"

namespace
{
// A URI split into its five components; the three optional ones know whether they were present
// ("http://h/p?" has an empty query, "http://h/p" none).
struct UrlParts
{
    std::string scheme, authority, path, query, fragment;
    bool hasScheme = false, hasAuthority = false, hasQuery = false, hasFragment = false;
};

// The split of RFC 3986's appendix B: ^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?
UrlParts Split(const std::string& url)
{
    UrlParts parts;
    size_t at = 0;
    const size_t schemeEnd = url.find_first_of(":/?#");
    if (schemeEnd != std::string::npos && schemeEnd > 0 && url[schemeEnd] == ':')
    {
        parts.scheme = url.substr(0, schemeEnd);
        parts.hasScheme = true;
        at = schemeEnd + 1;
    }
    if (url.compare(at, 2, "//") == 0)
    {
        const size_t end = url.find_first_of("/?#", at + 2);
        parts.authority = url.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
        parts.hasAuthority = true;
        at = end == std::string::npos ? url.size() : end;
    }
    const size_t pathEnd = url.find_first_of("?#", at);
    parts.path = url.substr(at, pathEnd == std::string::npos ? std::string::npos : pathEnd - at);
    at = pathEnd == std::string::npos ? url.size() : pathEnd;
    if (at < url.size() && url[at] == '?')
    {
        const size_t end = url.find('#', at + 1);
        parts.query = url.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        parts.hasQuery = true;
        at = end == std::string::npos ? url.size() : end;
    }
    if (at < url.size() && url[at] == '#')
    {
        parts.fragment = url.substr(at + 1);
        parts.hasFragment = true;
    }
    return parts;
}

// Drops the last segment of output and its "/" before it (nothing when output has no "/").
void DropLastSegment(std::string& output)
{
    const size_t slash = output.rfind('/');
    output.erase(slash == std::string::npos ? 0 : slash);
}

// Section 5.2.4: "." and ".." segments resolved, never above the root. The input is read from a
// moving position rather than cut from its front, so a long path costs its length, not its square.
std::string RemoveDotSegments(const std::string& path)
{
    std::string output;
    std::string rest;  // set when a rule rewrites the input's start ("/." and "/.." become "/")
    size_t at = 0;
    const std::string* input = &path;
    auto startsWith = [&](const char* text) { return input->compare(at, std::char_traits<char>::length(text), text) == 0; };
    auto isRest = [&](const char* text) { return input->compare(at, std::string::npos, text) == 0; };
    while (at < input->size())
    {
        if (startsWith("../"))
            at += 3;
        else if (startsWith("./"))
            at += 2;
        else if (startsWith("/./"))
            at += 2;
        else if (isRest("/."))
        {
            rest = "/";
            input = &rest;
            at = 0;
        }
        else if (startsWith("/../"))
        {
            at += 3;
            DropLastSegment(output);
        }
        else if (isRest("/.."))
        {
            DropLastSegment(output);
            rest = "/";
            input = &rest;
            at = 0;
        }
        else if (isRest(".") || isRest(".."))
            at = input->size();
        else
        {
            // The first segment, with its leading "/" if any, moves to the output.
            size_t end = input->find('/', (*input)[at] == '/' ? at + 1 : at);
            if (end == std::string::npos)
                end = input->size();
            output.append(*input, at, end - at);
            at = end;
        }
    }
    return output;
}

// Section 5.2.3: a relative path against the base's.
std::string Merge(const UrlParts& base, const std::string& path)
{
    if (base.hasAuthority && base.path.empty())
        return "/" + path;
    const size_t slash = base.path.rfind('/');
    return slash == std::string::npos ? path : base.path.substr(0, slash + 1) + path;
}

// Section 5.3.
std::string Join(const UrlParts& parts)
{
    std::string url;
    if (parts.hasScheme)
        url += parts.scheme + ":";
    if (parts.hasAuthority)
        url += "//" + parts.authority;
    url += parts.path;
    if (parts.hasQuery)
        url += "?" + parts.query;
    if (parts.hasFragment)
        url += "#" + parts.fragment;
    return url;
}
}  // namespace

std::string ResolveUrlReference(const std::string& baseUrl, const std::string& reference)
{
    const UrlParts base = Split(baseUrl);
    const UrlParts r = Split(reference);
    UrlParts t;
    if (r.hasScheme)
    {
        t = r;
        t.path = RemoveDotSegments(r.path);
    }
    else
    {
        if (r.hasAuthority)
        {
            t.authority = r.authority;
            t.hasAuthority = true;
            t.path = RemoveDotSegments(r.path);
            t.query = r.query;
            t.hasQuery = r.hasQuery;
        }
        else
        {
            if (r.path.empty())
            {
                t.path = base.path;
                t.query = r.hasQuery ? r.query : base.query;
                t.hasQuery = r.hasQuery || base.hasQuery;
            }
            else
            {
                t.path = RemoveDotSegments(r.path[0] == '/' ? r.path : Merge(base, r.path));
                t.query = r.query;
                t.hasQuery = r.hasQuery;
            }
            t.authority = base.authority;
            t.hasAuthority = base.hasAuthority;
        }
        t.scheme = base.scheme;
        t.hasScheme = base.hasScheme;
    }
    t.fragment = r.fragment;
    t.hasFragment = r.hasFragment;
    return Join(t);
}
