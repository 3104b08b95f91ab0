# Discovery script of Intune's custom compliance for Halvex Compatibility Check
# (Endpoint security > Device compliance > Scripts). It runs the installed checker with
# --compliance and prints the checker's one line of JSON, which the release's rules file
# (Rigscout-<version>-compliance-rules.json) judges.
#
# It always exits 0: the checker's exit status is its verdict (2 for FAIL), and Intune
# reads the line only from a script that succeeds. Without a checker, or without a line
# from it, the script prints a line of its own whose Level 3, DatabaseSerial 0 and
# Version 0.0.0.0 fail every rule, so the device shows as not compliant rather than as
# an error.

$ErrorActionPreference = 'Continue'
$fallback = '{"Overall":"UNKNOWN","OperatingSystem":"UNKNOWN","Memory":"UNKNOWN","Usb":"UNKNOWN","Processor":"UNKNOWN","Graphics":"UNKNOWN","Level":3,"DatabaseSerial":0,"Version":"0.0.0.0","Mock":false,"Remediation":""}'

# Intune runs the script in 32-bit PowerShell unless told otherwise; there ProgramFiles
# is Program Files (x86) and ProgramW6432 the folder the 64-bit package installs into.
$checker = $null
foreach ($folder in @($env:ProgramW6432, $env:ProgramFiles, ${env:ProgramFiles(x86)})) {
    if ($folder) {
        $candidate = Join-Path $folder 'Halvex\Rigscout\rigscout.exe'
        if (Test-Path -LiteralPath $candidate -PathType Leaf) {
            $checker = $candidate
            break
        }
    }
}

$line = $null
if ($checker) {
    # Standard error carries the checker's notes; the line is the last one it prints.
    $line = & $checker --compliance 2>$null | Select-Object -Last 1
    try {
        $parsed = $line | ConvertFrom-Json -ErrorAction Stop
        if ($null -eq $parsed.Level) {
            $line = $null
        }
    } catch {
        $line = $null
    }
}
if (-not $line) {
    $line = $fallback
}
Write-Output $line
exit 0
