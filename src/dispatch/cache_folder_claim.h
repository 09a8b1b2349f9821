// The name of a client's cache folder, which is the client's alone for as long as the claim lives.
//
// A client deletes its folder when it ends, so no other may keep pages there. The id alone does not ensure that: ids
// can differ in case only, and one can be in use again while its last client is still closing.
#pragma once

#include <string>

class CacheFolderClaim {
public:
    explicit CacheFolderClaim(const std::string& clientId);
    ~CacheFolderClaim();
    CacheFolderClaim(const CacheFolderClaim&) = delete;
    CacheFolderClaim& operator=(const CacheFolderClaim&) = delete;

    // With a backslash at its end.
    std::string Path() const;

private:
    std::string m_name;
};
