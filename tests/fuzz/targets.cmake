# The fuzz targets, one per reader of outside input. Each is fuzz_<name>.cpp in this
# folder with its seeds under seeds/<name>/. Shared by the clang sub-build (project/)
# and the CTest registration (CMakeLists.txt).
set(ORVANE_FUZZ_TARGETS
    catalogue_envelope   # catalogue envelope and plaintext to nodes
    cloudflare_trace     # Cloudflare trace lines
    ip_answer            # the IP services' JSON answers and the cached region record
    backend_envelope     # reply bytes to the backend envelope
    core_status          # the core's status messages
    traffic_lines        # the controller's traffic stream, cut anywhere
    delay_answer         # the controller's delay answer
    prefs_file           # the preferences store's file and its loader
    login_record         # the stored login record and the user record
    devservice_requests  # every route of the development service
)
