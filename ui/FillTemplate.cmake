# Copies a saved-page template, putting the support page address in place of its token.
# cmake -DIN=<template> -DOUT=<file> -DURL=<address> -P FillTemplate.cmake
file(READ "${IN}" text)
string(REPLACE "@RIGSCOUT_SUPPORT_PAGE_URL@" "${URL}" text "${text}")
file(WRITE "${OUT}" "${text}")
