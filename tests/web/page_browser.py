"""Debian's headless chromium driven by selenium, as the page tests start and use it.

A test script imports this after checking `missing()`: it exits 77 (skipped) when chromium or
its driver is not installed.
"""
import os
import time

CHROMIUM = "/usr/bin/chromium"
DRIVER = "/usr/bin/chromedriver"


def missing():
    """What is not installed of chromium and its driver, as words; empty when both are."""
    return "" if os.path.exists(CHROMIUM) and os.path.exists(DRIVER) else \
        "chromium or chromium-driver is not installed"


def browser(profile):
    """A headless chromium with its own profile folder, 1280 px wide, keeping the console."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync",
                     f"--user-data-dir={profile}", "--window-size=1280,900"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(DRIVER), options=options)


def wait(driver, condition, timeout, what, every=0.05):
    from selenium.webdriver.support.ui import WebDriverWait
    WebDriverWait(driver, timeout, poll_frequency=every).until(
        lambda d: condition(d), message=f"within {timeout} s: {what}")


def text(driver, element_id):
    from selenium.webdriver.common.by import By
    return driver.find_element(By.ID, element_id).text


def visible(driver, element_id):
    from selenium.webdriver.common.by import By
    return driver.find_element(By.ID, element_id).is_displayed()


def console_errors(driver):
    return [entry["message"] for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]


def screenshot(driver, path, width, mobile):
    """The whole page at `width` CSS pixels (a phone's: `mobile`, at twice the pixels)."""
    def metrics(height):
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 2 if mobile else 1,
            "mobile": mobile})
        time.sleep(0.3)
    metrics(800)
    metrics(driver.execute_script("return document.documentElement.scrollHeight"))
    driver.get_screenshot_as_file(path)
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
