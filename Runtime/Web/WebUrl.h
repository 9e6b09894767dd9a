#pragma once
// URL reference resolution (RFC 3986, section 5.2): the target of a reference such as a redirect's
// "Location" value, relative to the URL of the request that received it.

#include <string>

// The target URL of reference against base: an absolute reference stands alone (its dot segments
// removed); "//host/x" takes base's scheme; "/x" base's scheme and host; "x", "../x", "./x" are
// merged with base's path; "?q" keeps base's path with the new query; "" and "#f" keep base's
// path and query. Base's fragment is never kept.
std::string ResolveUrlReference(const std::string& base, const std::string& reference);
