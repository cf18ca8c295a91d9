# Deployment values: defaults live in config/deployment.json; each can be overridden
# as a cache variable (e.g. -DQUELLMAR_RELAY_URL=wss://relay.example). The effective
# values go to the host (generated header) and to the page build (generated JSON),
# so the content policy, get_relay_config and the page defaults always agree.
set(QUELLMAR_DEPLOYMENT_DEFAULTS ${CMAKE_CURRENT_SOURCE_DIR}/config/deployment.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUELLMAR_DEPLOYMENT_DEFAULTS})
file(READ ${QUELLMAR_DEPLOYMENT_DEFAULTS} _quellmar_deployment_json)

set(QUELLMAR_DEPLOYMENT_KEYS
  relay_url relay_onion app_identifier product_name package_version site_host site_onion
  code_repository_url published_page_url downloads_url donation_url)

set(_quellmar_effective "{")
set(_sep "")
foreach(key IN LISTS QUELLMAR_DEPLOYMENT_KEYS)
  string(TOUPPER ${key} _upper)
  string(JSON _default GET ${_quellmar_deployment_json} ${key})
  set(QUELLMAR_${_upper} "${_default}" CACHE STRING "Deployment value ${key}")
  # Values are URLs and identifiers; refuse anything that would need escaping.
  if(QUELLMAR_${_upper} MATCHES "[\"\\\\]")
    message(FATAL_ERROR "QUELLMAR_${_upper} must not contain quotes or backslashes")
  endif()
  string(APPEND _quellmar_effective "${_sep}\n  \"${key}\": \"${QUELLMAR_${_upper}}\"")
  set(_sep ",")
endforeach()
string(APPEND _quellmar_effective "\n}\n")

set(QUELLMAR_DEPLOYMENT_FILE ${CMAKE_BINARY_DIR}/generated/deployment.json)
file(CONFIGURE OUTPUT ${QUELLMAR_DEPLOYMENT_FILE} CONTENT "${_quellmar_effective}")
