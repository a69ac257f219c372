#pragma once

// Page numbers of the followed-author list, given the current page c (as
// typed, so possibly out of range) and the number of pages n.
namespace AuthorPaging {

inline int Next(int c, int n)
{
    return c < n ? c + 1 : n;
}

inline int Previous(int c)
{
    return c > 1 ? c - 1 : 1;
}

}
