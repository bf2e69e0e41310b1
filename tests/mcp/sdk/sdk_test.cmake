# The tool server driven by the official MCP TypeScript SDK client.
# Needs Node.js 18 or newer and `npm ci` in this folder (scripts/install-deps does both).
set(_gatterbau_sdk_dir "${CMAKE_CURRENT_LIST_DIR}")
find_program(GATTERBAU_NODE node)

set(_gatterbau_sdk_missing "")
if(NOT GATTERBAU_NODE)
  set(_gatterbau_sdk_missing "no `node` found")
elseif(NOT EXISTS "${_gatterbau_sdk_dir}/node_modules/@modelcontextprotocol/sdk/package.json")
  set(_gatterbau_sdk_missing "${_gatterbau_sdk_dir}/node_modules is missing (run `npm ci` there or scripts/install-deps)")
else()
  execute_process(COMMAND "${GATTERBAU_NODE}" --version
    OUTPUT_VARIABLE _gatterbau_node_version OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _gatterbau_node_result)
  string(REGEX REPLACE "^v" "" _gatterbau_node_version "${_gatterbau_node_version}")
  if(NOT _gatterbau_node_result EQUAL 0)
    set(_gatterbau_sdk_missing "${GATTERBAU_NODE} --version failed: ${_gatterbau_node_result}")
  elseif(_gatterbau_node_version VERSION_LESS 18)
    set(_gatterbau_sdk_missing "${GATTERBAU_NODE} is Node.js ${_gatterbau_node_version}, the SDK needs 18 or newer")
  endif()
endif()

if(_gatterbau_sdk_missing)
  # Failing, not missing: a run without the real client must not pass for one with it.
  message(WARNING "Test mcp_sdk_client cannot run: ${_gatterbau_sdk_missing}.")
  add_test(NAME mcp_sdk_client
    COMMAND sh -c "echo 'SDK-Client fehlt: ${_gatterbau_sdk_missing}' >&2; exit 1")
  set_tests_properties(mcp_sdk_client PROPERTIES LABELS "mcp")
else()
  add_test(NAME mcp_sdk_client
    COMMAND "${GATTERBAU_NODE}" "${_gatterbau_sdk_dir}/conformance.mjs" "$<TARGET_FILE:gatterbau-mcp>")
  set_tests_properties(mcp_sdk_client PROPERTIES LABELS "mcp")
endif()
