# Writes OUT, a C++ file that holds the device page's files as string literals
# (one raw literal each), with findPageAsset() over them. Run at build time by
# the rule in ../CMakeLists.txt, so an edit of a page file rebuilds it.
set(_assets
  "/|index.html|text/html"
  "/page.css|page.css|text/css"
  "/page.js|page.js|text/javascript"
  "/events-worker.js|events-worker.js|text/javascript")
set(_out "// Made by host/sim/page/Embed.cmake from the files of host/sim/page.\n")
string(APPEND _out "#include \"sim/PageAssets.h\"\n\nnamespace host::sim {\nnamespace {\n\n")
string(APPEND _out "const PageAsset kAssets[] = {\n")
foreach(_asset ${_assets})
  string(REPLACE "|" ";" _parts "${_asset}")
  list(GET _parts 0 _path)
  list(GET _parts 1 _file)
  list(GET _parts 2 _type)
  file(READ "${DIR}/${_file}" _body)
  string(FIND "${_body}" ")PAGE\"" _clash)
  if(NOT _clash EQUAL -1)
    message(FATAL_ERROR "${_file} holds the literal's end marker")
  endif()
  string(APPEND _out "    {\"${_path}\", \"${_type}; charset=utf-8\", R\"PAGE(${_body})PAGE\"},\n")
endforeach()
string(APPEND _out "};\n\n}  // namespace\n\n")
string(APPEND _out "const PageAsset* findPageAsset(std::string_view path) {\n")
string(APPEND _out "  for (const PageAsset& a : kAssets)\n    if (a.path == path) return &a;\n  return nullptr;\n}\n\n")
string(APPEND _out "}  // namespace host::sim\n")
file(WRITE "${OUT}.tmp" "${_out}")
file(RENAME "${OUT}.tmp" "${OUT}")
