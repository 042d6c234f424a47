// A destination of several numbers, as the tests type it and as the library keeps it.
#pragma once

#include <string>
#include <vector>

namespace numberlist {

// n distinct numbers as a user might type them, "; " between them.
inline std::string typed(size_t n) {
    std::string field;
    for (size_t i = 0; i < n; ++i)
        field.append(i ? "; " : "").append("+40 700 000 1").append(std::to_string(10 + i));
    return field;
}

// The same numbers without their blanks, in the same order.
inline std::vector<std::string> normalized(size_t n) {
    std::vector<std::string> list;
    for (size_t i = 0; i < n; ++i)
        list.push_back(std::string("+407000001").append(std::to_string(10 + i)));
    return list;
}

} // namespace numberlist
