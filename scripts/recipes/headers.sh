# The header-only libraries, apart from the rest of /usr/include, which the cross compiler must not see.
recipe() {
    ln -s /usr/include/boost "$prefix/include/boost"
    ln -s /usr/include/utf8cpp/* "$prefix/include"
}
