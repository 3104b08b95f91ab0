# Copies a saved-page template, putting the support page address in place of its token.
# The templates keep CR LF line ends; the byte-order mark passes through untouched.
# cmake -DIN=<template> -DOUT=<file> -DURL=<address> -P FillTemplate.cmake
set(RIGSCOUT_SUPPORT_PAGE_URL "${URL}")
configure_file("${IN}" "${OUT}" @ONLY NEWLINE_STYLE CRLF)
